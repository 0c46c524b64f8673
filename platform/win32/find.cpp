// Directories and their enumeration on Windows. A directory is its path
// text: the system's own FindFirstFileExA takes a path and matches each
// pattern (long and short names) itself, in the order it keeps.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace ferrit::platform {

struct DirectoryAccess {
  static const std::string& Text(const Directory& directory) {
    return directory.text_;
  }
  static void Adopt(Directory& directory, std::string text) {
    directory.Close();
    directory.text_ = std::move(text);
    directory.open_ = true;
  }
  static void SetIdentity(const Directory& directory,
                          const DirectoryIdentity& identity) {
    const_cast<Directory&>(directory).identity_ = identity;
  }
};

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

// The short name is never read, so the system need not fill it in; large
// fetches ask for more entries per call. Limiting to directories is
// advisory, and callers check each kind anyway.
HANDLE FindFirstEntry(const std::string& search_path, bool directories_only,
                      WIN32_FIND_DATAA& data) {
  HANDLE handle = FindFirstFileExA(
      search_path.c_str(), FindExInfoBasic, &data,
      directories_only ? FindExSearchLimitToDirectories : FindExSearchNameMatch,
      nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Systems before Windows 7 know neither the basic level nor large
    // fetches.
    handle = FindFirstFileA(search_path.c_str(), &data);
  }
  return handle;
}

// A directory's text ends in its separator, so that a pattern or a name
// follows it directly; the empty text (the current directory) stays empty.
std::string DirectoryText(std::string_view text) {
  std::string directory(text);
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  return directory;
}

bool IdentityOfPath(const std::string& path, DirectoryIdentity& identity) {
  // Backup semantics open a directory; no access right is needed to read
  // its identity.
  HANDLE file = CreateFileA(path.c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr);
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
  std::string text = DirectoryAccess::Text(parent);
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
  std::string path = DirectoryAccess::Text(directory);
  if (path.empty()) path = ".";
  if (!IdentityOfPath(path, identity)) return false;
  DirectoryAccess::SetIdentity(directory, identity);
  return true;
}

bool ReadListing(const Directory& directory, ListingUse use, Listing& listing,
                 ReadBuffer&) {
  listing.Clear();
  if (!directory.is_open()) return false;
  if (use == ListingUse::Entries) return true;
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstEntry(DirectoryAccess::Text(directory) + "*.*", true, data);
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
  std::string search_path = options.match == FindMatch::Name
                                ? std::string(pattern)
                                : DirectoryAccess::Text(directory) + std::string(pattern);
  WIN32_FIND_DATAA data;
  HANDLE handle =
      FindFirstEntry(search_path, (options.kinds & kFileEntries) == 0, data);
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
  HANDLE handle = FindFirstEntry(DirectoryAccess::Text(parent) + name, false, data);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::FindClose(handle);
  Fill(data, record);
  return true;
}


void PauseWhileWatching() { YieldProcessor(); }

}  // namespace ferrit::platform
