// Paths, the environment and the current directory on POSIX.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace ferrit::platform {

namespace {

// The most links one full path follows, as the system's own lookup does.
constexpr int kMostLinks = 40;

// What the link `path` leads to, into `target`; false when `path` is no
// symbolic link (or cannot be examined, which the open of the path meets
// in the same way).
bool ReadLinkTarget(const std::string& path, std::string& target) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
  // One byte more than the link holds tells a whole read from a cut one.
  target.resize(std::max<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 256));
  for (;;) {
    ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0) return false;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return true;
    }
    target.resize(target.size() * 2);  // the link grew meanwhile
  }
}

}  // namespace

// "." and repeated separators go as text alone. A ".." takes off the name
// before it only where that name is not a symbolic link: the system's
// lookup takes "lnk/.." as the directory above the one the link leads to,
// so a link is first replaced by what it leads to, and the ".." applies
// there. So the full path names what an open of the text reaches, and a
// root's entries are shown under the path of the directory they are in.
bool GetFullPath(const char* name, std::string& full, std::size_t* last_component) {
  if (last_component != nullptr) *last_component = std::string::npos;
  full.clear();
  if (name == nullptr || *name == '\0') return false;
  const std::string_view text(name);
  if (text.front() != '/') {
    if (!ReadCurrentDirectory(full)) return false;
    if (full == "/") full.clear();  // the root: components add their own '/'
  }
  // The components still to fold onto `full`: the name's, or, once a link
  // was met, what the link leads to and then the rest of the name.
  std::string spliced;
  std::string_view rest = text;
  std::string target;
  int links = 0;
  for (std::size_t at = 0; at < rest.size();) {
    std::size_t end = rest.find('/', at);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(at, end - at);
    if (part == "..") {
      if (!full.empty() && ReadLinkTarget(full, target)) {
        if (++links > kMostLinks) {
          full.clear();
          return false;
        }
        full.resize(target.front() == '/' ? 0 : full.rfind('/'));
        target += '/';
        target.append(rest.substr(at));
        spliced.swap(target);
        rest = spliced;
        at = 0;
        continue;
      }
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
