// File services used by the version column on Windows.
#include <windows.h>

#include "platform/platform.h"

namespace ferrit::platform {
namespace {

// `name`, or for null the running program's path, read into `own`.
const char* NameOrOwnPath(const char* name, char (&own)[MAX_PATH + 1]) {
  if (name != nullptr) return name;
  std::size_t length = GetOwnProgramPath(own, sizeof own);
  return length == 0 || length >= sizeof own ? nullptr : own;
}

}  // namespace

std::uint32_t GetVersionBlockSize(const char* name) {
  char own[MAX_PATH + 1];
  name = NameOrOwnPath(name, own);
  return name == nullptr ? 0 : GetFileVersionInfoSizeA(name, nullptr);
}

bool GetVersionBlock(const char* name, std::uint32_t size, void* block) {
  char own[MAX_PATH + 1];
  name = NameOrOwnPath(name, own);
  return name != nullptr && GetFileVersionInfoA(name, 0, size, block) != 0;
}

bool GetFileCreationTime(const char* name, std::uint64_t& creation_time) {
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME created;
  BOOL ok = GetFileTime(file, &created, nullptr, nullptr);
  CloseHandle(file);
  if (!ok) return false;
  creation_time = (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) |
                  created.dwLowDateTime;
  return true;
}

std::size_t FindModuleFile(const char* name, char* buffer,
                           std::size_t capacity) {
  return SearchPathA(nullptr, name, nullptr, static_cast<DWORD>(capacity),
                     buffer, nullptr);
}

}  // namespace ferrit::platform
