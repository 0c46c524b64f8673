// Paths, the environment and drives on Windows.
#include <windows.h>

#include "platform/platform.h"

namespace ferrit::platform {

namespace {
DWORD ToDword(std::size_t value) {
  return value > MAXDWORD ? MAXDWORD : static_cast<DWORD>(value);
}
}  // namespace

std::size_t GetFullPath(const char* name, std::size_t capacity, char* buffer,
                        char** last_component) {
  if (last_component != nullptr) *last_component = nullptr;
  return GetFullPathNameA(name, ToDword(capacity), buffer, last_component);
}

std::size_t ReadCurrentDirectory(std::size_t capacity, char* buffer) {
  return GetCurrentDirectoryA(ToDword(capacity), buffer);
}

std::size_t GetEnvironmentValue(const char* name, char* buffer,
                                std::size_t capacity) {
  return GetEnvironmentVariableA(name, buffer, ToDword(capacity));
}

std::string ListFixedDriveRoots() {
  std::string roots;
  roots.reserve(105);
  char root[] = "a:\\";
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    root[0] = letter;
    if (GetDriveTypeA(root) == DRIVE_FIXED) {
      roots += root;
      roots += ';';
    }
  }
  return roots;
}

}  // namespace ferrit::platform
