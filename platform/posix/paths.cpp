// Paths, the environment and the current directory on POSIX.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace ferrit::platform {

std::size_t GetFullPath(const char* name, std::size_t capacity, char* buffer,
                        char** last_component) {
  if (last_component != nullptr) *last_component = nullptr;
  if (name == nullptr || *name == '\0' || capacity == 0) return 0;

  // Built in a local buffer so that a result that does not fit leaves the
  // caller's buffer untouched; the result is always shorter than the
  // working room, since "." and ".." only ever shorten it.
  char work[kPathCapacity];
  std::size_t length = 0;
  if (name[0] != '/') {
    if (getcwd(work, sizeof work) == nullptr) return 0;
    length = std::strlen(work);
    if (length == 1) length = 0;  // the root: components add their own '/'
  }
  bool overflow = false;
  std::size_t needed = length;
  std::size_t name_length = std::strlen(name);
  const char* cursor = name;
  const char* name_end = name + name_length;
  while (cursor != name_end) {
    while (cursor != name_end && *cursor == '/') ++cursor;
    const char* end = static_cast<const char*>(
        std::memchr(cursor, '/', static_cast<std::size_t>(name_end - cursor)));
    if (end == nullptr) end = name_end;
    std::size_t part = static_cast<std::size_t>(end - cursor);
    if (part == 0 || (part == 1 && cursor[0] == '.')) {
      // Nothing to add.
    } else if (part == 2 && cursor[0] == '.' && cursor[1] == '.') {
      if (overflow) return capacity + needed;
      while (length > 0 && work[length - 1] != '/') --length;
      if (length > 0) --length;  // the '/' itself
    } else {
      needed = length + 1 + part;
      if (overflow || needed >= sizeof work) {
        overflow = true;
      } else {
        work[length++] = '/';
        std::memcpy(work + length, cursor, part);
        length += part;
      }
    }
    cursor = end;
  }
  if (overflow) return capacity + needed;

  // A name that ends in a separator keeps it, as GetFullPathNameA keeps it;
  // the root is "/" either way.
  bool trailing = name[name_length - 1] == '/';
  if (length == 0 || trailing) {
    if (length + 1 >= sizeof work) return capacity + length + 1;
    work[length++] = '/';
  }
  if (length + 1 > capacity) return length + 1;
  std::memcpy(buffer, work, length);
  buffer[length] = '\0';
  if (last_component != nullptr && buffer[length - 1] != '/')
    *last_component = std::strrchr(buffer, '/') + 1;
  return length;
}

std::size_t ReadCurrentDirectory(std::size_t capacity, char* buffer) {
  char work[kPathCapacity];
  if (getcwd(work, sizeof work) == nullptr) return 0;
  std::size_t length = std::strlen(work);
  if (length + 1 > capacity) return length + 1;
  std::memcpy(buffer, work, length + 1);
  return length;
}

std::size_t GetEnvironmentValue(const char* name, char* buffer,
                                std::size_t capacity) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
    return 0;
  }
  std::size_t length = std::strlen(value);
  if (buffer == nullptr || length + 1 > capacity) return length + 1;
  std::memcpy(buffer, value, length + 1);
  return length;
}

// POSIX has one tree: its root stands for all fixed drives.
std::string ListFixedDriveRoots() { return "/;"; }

}  // namespace ferrit::platform
