/*
 * Creates directory trees for tests under a unique temporary root, stamps their entries with a
 * fixed write time and deletes them at the end. Relative names are first turned into full native
 * paths, which then go to the filesystem library or to the system's own calls. Directory links and
 * write times have separate Windows and POSIX branches, and on Windows the link functions fall
 * back to Unix commands under Wine.
 */
#include "tests/support/fixture_tree.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#if defined(_WIN32)
#include <windows.h>

#include "tests/support/process.h"
#include "tests/support/wide_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace ferrit::test {

namespace {

// Paths are UTF-8 texts on both targets (the program under test takes and
// gives UTF-8 on Windows too).
fs::path FsPath(std::string_view utf8) {
  // A char8_t string makes the path constructor read the bytes as UTF-8; a plain char string would
  // be read in the native narrow encoding, which on Windows may differ.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

char NativeSeparator() {
#if defined(_WIN32)
  return '\\';
#else
  return '/';
#endif
}

#if defined(_WIN32)
namespace {
// The Unix name Wine gives a Windows path; empty outside Wine, or when it
// has none.
std::string UnixFileName(const std::string& path) {
  using UnixName = char* (*)(const wchar_t*);
  // Looked up at run time because Windows itself does not export this function; there the lookup
  // gives null and the result is empty.
  auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return "";
  char* name = unix_name(WideFromUtf8(path).c_str());
  std::string text = name != nullptr ? name : "";
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}
}  // namespace
#endif

bool DirectoryLink(const std::string& target, const std::string& link) {
#if defined(_WIN32)
  std::wstring wide_link = WideFromUtf8(link);
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  // Success needs both the call's own result and a link that can be seen afterwards; otherwise the
  // Unix route is tried.
  if (CreateSymbolicLinkW(wide_link.c_str(), WideFromUtf8(target).c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged) &&
      GetFileAttributesW(wide_link.c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  std::string unix_target = UnixFileName(target);
  std::string unix_link = UnixFileName(link);
  if (unix_target.empty() || unix_link.empty()) return false;
  // Wine starts a Unix program as it is.
  RunProcess("Z:\\bin\\ln", {"-s", unix_target, unix_link});
  // The outcome is judged by whether the link shows up, not by the exit code of ln.
  return GetFileAttributesW(wide_link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  std::error_code error;
  fs::create_directory_symlink(FsPath(target), FsPath(link), error);
  return !error;
#endif
}

void RemoveDirectoryLink(const std::string& link) {
#if defined(_WIN32)
  std::wstring wide_link = WideFromUtf8(link);
  // RemoveDirectoryW takes away a directory link without touching its target. DeleteFileW covers a
  // link that is not seen as a directory.
  if (RemoveDirectoryW(wide_link.c_str()) || DeleteFileW(wide_link.c_str())) return;
  std::string unix_link = UnixFileName(link);
  if (!unix_link.empty()) RunProcess("Z:\\bin\\rm", {"-f", unix_link});
#else
  std::error_code error;
  fs::remove(FsPath(link), error);
#endif
}

void SetLastWriteTime(const std::string& path, std::uint64_t file_time) {
#if defined(_WIN32)
  // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW would not open a directory. Asking for
  // attribute access alone is enough to set times.
  HANDLE handle = CreateFileW(
      WideFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(file_time);
  time.dwHighDateTime = static_cast<DWORD>(file_time >> 32);
  SetFileTime(handle, nullptr, nullptr, &time);
  CloseHandle(handle);
#else
  // Signed, and rounded down, for times before 1970 too.
  constexpr std::int64_t kUnixEpoch = 116444736000000000LL;
  // Both times count units of 100 ns, so only the starting point moves. kFixedFileTime gives
  // 11360735990000000 units, or 1136073599 seconds.
  const std::int64_t since = static_cast<std::int64_t>(file_time) - kUnixEpoch;
  std::int64_t seconds = since / 10000000;
  std::int64_t units = since % 10000000;
  // Division truncates towards zero, but tv_nsec may not be negative. One unit before 1970 gives 0
  // seconds and -1 units, which becomes -1 second and 9999999 units, or 999999900 ns.
  if (units < 0) {
    --seconds;
    units += 10000000;
  }
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = static_cast<long>(units) * 100;
  times[1] = times[0];
  // The access time gets the same value as the write time. When the path is a link, the link
  // itself is stamped and not its target.
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
#endif
}

TempTree::TempTree() {
  // Shared by all trees in the process, so two of them differ in name even if the random numbers
  // agree.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate =
        base / ("ferrit-test-" + std::to_string(random()) + "-" +
                std::to_string(counter++));
    std::error_code error;
    // True only when a new directory was made, so a name already taken leads to another try with
    // fresh numbers.
    if (fs::create_directory(candidate, error)) {
      root_ = Utf8Of(candidate);
      break;
    }
  }
  // The temporary folder may itself be reached through a link; the tool
  // reports paths as given, so the tests use the same spelling.
  while (!root_.empty() && (root_.back() == '/' || root_.back() == '\\'))
    root_.pop_back();
}

TempTree::~TempTree() {
  // The filesystem calls here report through this object instead of throwing, since an exception
  // leaving a destructor ends the program.
  std::error_code error;
  // Make every directory writable again so that the removal goes through.
  for (auto it = fs::recursive_directory_iterator(
           FsPath(root_), fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // is_directory follows links, hence the second test: permissions would otherwise change the
    // target of a link, perhaps outside the tree. The change comes before the increment, which is
    // what opens the directory.
    if (it->is_directory(error) && !it->is_symlink(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add,
                      error);
  }
  fs::remove_all(FsPath(root_), error);
}

std::string TempTree::Path(std::string_view relative) const {
  std::string path = root_;
  if (relative.empty()) return path;
  path += NativeSeparator();
  for (char c : relative) path += (c == '/') ? NativeSeparator() : c;
  return path;
}

void TempTree::Dir(std::string_view relative) {
  std::string path = Path(relative);
  fs::create_directories(FsPath(path));
  // Adding an entry later moves the directory's write time again, so call this after filling the
  // directory when its time matters. Calling it on an existing directory just sets the time.
  SetLastWriteTime(path, kFixedFileTime);
}

void TempTree::File(std::string_view relative, std::size_t size) {
  FileWithContent(relative, std::string(size, 'x'));
}

void TempTree::FileWithContent(std::string_view relative,
                               std::string_view content) {
  std::string path = Path(relative);
  fs::create_directories(FsPath(path).parent_path());
  {
    // The inner scope closes the stream, and so writes out its buffer, before the time is set; a
    // later write would change the time again. Binary mode keeps line ends as given, so the size
    // matches the content.
    std::ofstream out(FsPath(path), std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  SetLastWriteTime(path, kFixedFileTime);
}

}  // namespace ferrit::test
