// Directories and their enumeration on Windows. A directory is its path
// text: the system's own FindFirstFileExA takes a path and matches each
// pattern (long and short names) itself, in the order it keeps. A path
// beyond the "A" calls' reach goes to the wide calls in its extended-length
// form, the names coming back in the process's code page as before.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/win32/directory_access.h"
#include "platform/win32/wide_path.h"

namespace ferrit::platform {

namespace {

std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

void Fill(const WIN32_FIND_DATAA& data, FindRecord& record) {
  record.attributes = data.dwFileAttributes;
  record.last_write_time =
      Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  record.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
  record.examined = true;
  static_assert(sizeof record.name >= sizeof data.cFileName);
  std::memcpy(record.name, data.cFileName, sizeof data.cFileName);
  record.name[sizeof data.cFileName - 1] = '\0';
}

// The record of a wide call in the form of the "A" calls; false when the
// name has no form in the process's code page that fits the record.
bool NarrowRecord(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA& data) {
  std::string name;
  if (!win32::AnsiFromWide(wide.cFileName, name) || name.size() >= sizeof data.cFileName)
    return false;
  data.dwFileAttributes = wide.dwFileAttributes;
  data.ftCreationTime = wide.ftCreationTime;
  data.ftLastAccessTime = wide.ftLastAccessTime;
  data.ftLastWriteTime = wide.ftLastWriteTime;
  data.nFileSizeHigh = wide.nFileSizeHigh;
  data.nFileSizeLow = wide.nFileSizeLow;
  data.dwReserved0 = wide.dwReserved0;
  data.dwReserved1 = wide.dwReserved1;
  std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
  data.cAlternateFileName[0] = '\0';
  return true;
}

// The short name is never read, so the system need not fill it in; large
// fetches ask for more entries per call. Limiting to directories is
// advisory, and callers check each kind anyway. `directory` is a path text
// ending in a separator (or empty), `pattern` the last component, matched by
// the system.
HANDLE FindFirstEntry(std::string_view directory, std::string_view pattern,
                      bool directories_only, WIN32_FIND_DATAA& data) {
  const FINDEX_SEARCH_OPS search =
      directories_only ? FindExSearchLimitToDirectories : FindExSearchNameMatch;
  std::string search_path(directory);
  search_path += pattern;
  if (win32::FitsAnsiCalls(search_path)) {
    HANDLE handle = FindFirstFileExA(search_path.c_str(), FindExInfoBasic, &data,
                                     search, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
      // Systems before Windows 7 know neither the basic level nor large
      // fetches.
      handle = FindFirstFileA(search_path.c_str(), &data);
    }
    return handle;
  }
  // Only the directory takes the extended form: the pattern stays as
  // written, since making a full path of it would drop a trailing dot
  // ("*." names the entries without an extension).
  std::wstring wide_path = win32::ExtendedPath(directory);
  if (wide_path.empty()) return INVALID_HANDLE_VALUE;
  if (wide_path.back() != L'\\') wide_path += L'\\';
  wide_path += win32::WideFromAnsi(pattern);
  WIN32_FIND_DATAW wide;
  HANDLE handle = FindFirstFileExW(wide_path.c_str(), FindExInfoBasic, &wide, search,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  // A name the record cannot hold in the process's code page is passed
  // over: no name is shown cut.
  while (!NarrowRecord(wide, data)) {
    if (FindNextFileW(handle, &wide) == 0) {
      ::FindClose(handle);
      return INVALID_HANDLE_VALUE;
    }
  }
  return handle;
}

// Whether a text names a directory from a drive's root or a share's.
bool IsFullText(std::string_view text) {
  return (text.size() >= 3 && text[1] == ':' && text[2] == '\\') ||
         (text.size() >= 2 && text[0] == '\\' && text[1] == '\\');
}

// A directory's text ends in its separator, so that a pattern or a name
// follows it directly; the empty text (the current directory) stays empty.
std::string DirectoryText(std::string_view text) {
  std::string directory(text);
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  return directory;
}

// The full path of a directory's text, on which its subdirectories' texts
// are built: so every directory below the top is named by its full path,
// whose length says which calls reach it.
std::string FullText(const std::string& text) {
  std::string full;
  if (text.empty() ? !GetFullPath(".", full) : !GetFullPath(text.c_str(), full))
    return text;
  if (!full.empty() && full.back() != '\\') full += '\\';
  return full;
}

bool IdentityOfPath(const std::string& path, DirectoryIdentity& identity) {
  // Backup semantics open a directory; no access right is needed to read
  // its identity.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file =
      win32::FitsAnsiCalls(path)
          ? CreateFileA(path.c_str(), 0, kShare, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr)
          : CreateFileW(win32::ExtendedPath(path).c_str(), 0, kShare, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
  return true;
}

}  // namespace

void Directory::Close() {
  text_.clear();
  identity_ = {};
  open_ = false;
  mount_root_ = false;
  traits_ = 0;
}

OpenResult OpenRootDirectory(std::string_view text, Directory& directory) {
  DirectoryAccess::Adopt(directory, DirectoryText(text));
  return OpenResult::Opened;
}

// What a path names is known only when it is enumerated or opened: the
// enumerations of a directory that is gone find nothing. Links are guarded
// against by the walk, which reads their identity.
OpenResult OpenSubdirectory(const Directory& parent, const char* name,
                            const DirectoryIdentity&, SubdirectoryMatch,
                            Directory& directory) {
  if (!parent.is_open()) return OpenResult::Refused;
  const std::string& parent_text = DirectoryAccess::Text(parent);
  std::string text = IsFullText(parent_text) ? parent_text : FullText(parent_text);
  text += name;
  text += '\\';
  DirectoryAccess::Adopt(directory, std::move(text));
  return OpenResult::Opened;
}

bool StillNames(const Directory& parent, const char* name,
                const DirectoryIdentity& identity) {
  DirectoryIdentity now;
  return parent.is_open() &&
         IdentityOfPath(DirectoryAccess::Text(parent) + name, now) &&
         now == identity;
}

bool ReadDirectoryIdentity(const Directory& directory,
                           DirectoryIdentity& identity) {
  if (!directory.is_open()) return false;
  if (directory.identity() != DirectoryIdentity{}) {
    identity = directory.identity();
    return true;
  }
  const std::string& text = DirectoryAccess::Text(directory);
  if (!IdentityOfPath(text.empty() ? std::string(".") : text, identity)) return false;
  DirectoryAccess::SetIdentity(directory, identity);
  return true;
}

bool ReadListing(const Directory& directory, ListingUse use, Listing& listing,
                 ReadBuffer&) {
  listing.Clear();
  if (!directory.is_open()) return false;
  if (use == ListingUse::Entries) return true;
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstEntry(DirectoryAccess::Text(directory), "*.*", true, data);
  if (handle == INVALID_HANDLE_VALUE) return false;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        IsDotsName(data.cFileName))
      continue;
    std::size_t length = std::strlen(data.cFileName);
    listing.names().Reserve(length + 1);
    listing.entries().Reserve(1);
    ListedEntry& entry = *listing.entries().Extend(1);
    entry.name_offset = static_cast<std::uint32_t>(listing.names().size());
    entry.name_length = static_cast<std::uint16_t>(length);
    entry.type = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                     ? ListedType::LinkedDirectory
                     : ListedType::Directory;
    std::memcpy(listing.names().Extend(length + 1), data.cFileName, length + 1);
  } while (FindNextFileA(handle, &data) != 0);
  ::FindClose(handle);
  return true;
}

std::size_t DescriptorLimit() { return SIZE_MAX; }

unsigned AllowedCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

// The handle itself stands for the enumeration: no allocation is needed.
FindHandle* FindFirst(const Directory& directory, const Listing&,
                      std::string_view pattern, const FindOptions& options,
                      FindRecord& record) {
  // Named by its own path, the directory is the last component of it.
  std::string_view enumerated = DirectoryAccess::Text(directory);
  if (options.match == FindMatch::Name) {
    std::size_t cut = pattern.find_last_of("\\/");
    cut = cut == std::string_view::npos ? 0 : cut + 1;
    enumerated = pattern.substr(0, cut);
    pattern.remove_prefix(cut);
  }
  WIN32_FIND_DATAA data;
  HANDLE handle =
      FindFirstEntry(enumerated, pattern, (options.kinds & kFileEntries) == 0, data);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  Fill(data, record);
  return reinterpret_cast<FindHandle*>(handle);
}

bool FindNext(FindHandle* handle, FindRecord& record) {
  WIN32_FIND_DATAA data;
  if (FindNextFileA(reinterpret_cast<HANDLE>(handle), &data) == 0) return false;
  Fill(data, record);
  return true;
}

void FindClose(FindHandle* handle) {
  if (handle != nullptr) ::FindClose(reinterpret_cast<HANDLE>(handle));
}

bool DescribeEntry(const Directory& parent, const char* name, FindDetail,
                   FindRecord& record) {
  if (!parent.is_open()) return false;
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstEntry(DirectoryAccess::Text(parent), name, false, data);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::FindClose(handle);
  Fill(data, record);
  return true;
}


void PauseWhileWatching() { YieldProcessor(); }

}  // namespace ferrit::platform
