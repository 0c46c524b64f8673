// The full path of the POSIX layer and ResolveFullPath above it, given any
// name, of any length. A result must be what folding the name onto the
// current directory gives (where a ".." follows a symbolic link, which is
// resolved first, at least a full path of plain components), and its last
// component's offset must point into it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "path/full_path.h"
#include "platform/platform.h"

using namespace ferrit;

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string CurrentDirectory() {
  static const std::string cwd = [] {
    std::string path;
    return platform::ReadCurrentDirectory(path) ? path : std::string("/");
  }();
  return cwd;
}

// Whether the full path of `segments` is a symbolic link.
bool IsLink(const std::vector<std::string>& segments) {
  std::string path;
  for (const std::string& segment : segments) path += "/" + segment;
  struct stat info;
  return !path.empty() && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// "." and ".." folded, repeated separators merged, a trailing separator
// kept; relative names taken against the current directory. Empty where a
// ".." follows a link: the file system decides that one.
std::string Folded(const std::string& name) {
  std::string whole = name[0] == '/' ? name : CurrentDirectory() + "/" + name;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= whole.size()) {
    std::size_t end = whole.find('/', start);
    if (end == std::string::npos) end = whole.size();
    std::string segment = whole.substr(start, end - start);
    if (segment == "..") {
      if (IsLink(segments)) return "";
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& segment : segments) result += "/" + segment;
  if (result.empty() || name.back() == '/') result += "/";
  return result;
}

// `result` is `folded`, or, where links decide, an absolute path of plain
// components.
void CheckFolded(const std::string& result, const std::string& folded) {
  if (!folded.empty()) {
    Check(result == folded);
    return;
  }
  Check(!result.empty() && result[0] == '/');
  Check(result.find("//") == std::string::npos);
  const std::string ended = result + "/";
  Check(ended.find("/./") == std::string::npos && ended.find("/../") == std::string::npos);
}

void CheckGetFullPath(const std::string& name) {
  auto text = std::make_unique<char[]>(name.size() + 1);
  std::memcpy(text.get(), name.c_str(), name.size() + 1);
  std::string result = "stale";
  std::size_t last = 0;
  std::string folded = name.empty() ? std::string() : Folded(name);
  if (!platform::GetFullPath(text.get(), result, &last)) {
    // Only an empty name, or links that loop, fail here, and then nothing
    // is left behind.
    Check((name.empty() || folded.empty()) && result.empty() &&
          last == std::string::npos);
    return;
  }
  CheckFolded(result, folded);
  if (result.back() == '/') {
    Check(last == std::string::npos);
  } else {
    Check(last != std::string::npos && last > 0 && last <= result.size());
    Check(result[last - 1] == '/' && result.find('/', last) == std::string::npos);
  }
}

void CheckResolveFullPath(const std::string& name) {
  auto text = std::make_unique<char[]>(name.size() + 1);
  std::memcpy(text.get(), name.c_str(), name.size() + 1);
  PathBuffer path;
  if (!ResolveFullPath(text.get(), path)) {
    Check(path.empty());
    return;
  }
  Check(path.size() == std::strlen(path.c_str()));
  // A name in one pair of quotes resolves as the text inside them.
  std::string_view inner = StripEnclosingQuotes(name);
  std::string_view resolved = inner.size() != name.size() && !inner.empty() ? inner : name;
  CheckFolded(std::string(path.view()), Folded(std::string(resolved)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input, up to a NUL, is the name.
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));
  CheckGetFullPath(name);
  CheckResolveFullPath(name);
  return 0;
}
