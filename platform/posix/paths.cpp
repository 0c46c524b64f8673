// Paths, the environment and the current directory on POSIX.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace ferrit::platform {

bool GetFullPath(const char* name, std::string& full, std::size_t* last_component) {
  if (last_component != nullptr) *last_component = std::string::npos;
  full.clear();
  if (name == nullptr || *name == '\0') return false;
  const std::string_view text(name);
  if (text.front() != '/') {
    if (!ReadCurrentDirectory(full)) return false;
    if (full == "/") full.clear();  // the root: components add their own '/'
  }
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(at, end - at);
    if (part == "..") {
      std::size_t slash = full.rfind('/');
      full.resize(slash == std::string::npos ? 0 : slash);
    } else if (!part.empty() && part != ".") {
      full += '/';
      full.append(part);
    }
    at = end + 1;
  }
  // A name that ends in a separator keeps it, as GetFullPathNameA keeps it;
  // the root is "/" either way.
  if (full.empty() || text.back() == '/') full += '/';
  if (last_component != nullptr && full.back() != '/')
    *last_component = full.rfind('/') + 1;
  return true;
}

bool ReadCurrentDirectory(std::string& path) {
  path.clear();
  // The C library makes room for a directory of any depth, beyond PATH_MAX
  // too.
  std::unique_ptr<char, decltype(&std::free)> text(getcwd(nullptr, 0), &std::free);
  if (text == nullptr || text.get()[0] != '/') return false;
  path.assign(text.get());
  return true;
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
