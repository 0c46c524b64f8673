// Directory enumeration on Windows: the system's own FindFirstFileExA, which
// matches the pattern (long and short names) and orders the entries.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace ferrit::platform {

namespace {

HANDLE ToHandle(FindHandle* handle) { return reinterpret_cast<HANDLE>(handle); }

std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

void Fill(const WIN32_FIND_DATAA& data, FindRecord& record) {
  record.attributes = data.dwFileAttributes;
  record.last_write_time =
      Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  record.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
  static_assert(sizeof record.name >= sizeof data.cFileName);
  std::memcpy(record.name, data.cFileName, sizeof data.cFileName);
  record.name[sizeof data.cFileName - 1] = '\0';
}

}  // namespace

// The handle itself stands for the enumeration: no allocation is needed.
FindHandle* FindFirst(const char* search_path, FindRecord& record,
                      const FindOptions& options) {
  WIN32_FIND_DATAA data;
  // The short name is never read, so the system need not fill it in; large
  // fetches ask for more entries per call. Limiting to directories is
  // advisory, and the caller checks each kind anyway. Names hold no
  // wildcards here, so a name is found through the same matching.
  FINDEX_SEARCH_OPS search = (options.kinds & kFileEntries) == 0
                                 ? FindExSearchLimitToDirectories
                                 : FindExSearchNameMatch;
  HANDLE handle = FindFirstFileExA(search_path, FindExInfoBasic, &data, search,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Systems before Windows 7 know neither the basic level nor large
    // fetches.
    handle = FindFirstFileA(search_path, &data);
  }
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  Fill(data, record);
  return reinterpret_cast<FindHandle*>(handle);
}

bool FindNext(FindHandle* handle, FindRecord& record) {
  WIN32_FIND_DATAA data;
  if (FindNextFileA(ToHandle(handle), &data) == 0) return false;
  Fill(data, record);
  return true;
}

void FindClose(FindHandle* handle) {
  if (handle != nullptr) ::FindClose(ToHandle(handle));
}

bool GetDirectoryIdentity(const char* path, DirectoryIdentity& identity) {
  // Backup semantics open a directory; no access right is needed to read
  // its identity.
  HANDLE file = CreateFileA(path, 0,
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

}  // namespace ferrit::platform
