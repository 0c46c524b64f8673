// The lexical full path of the POSIX layer and ResolveFullPath above it,
// given any name and any capacity. The output buffer is allocated at
// exactly its capacity (AddressSanitizer guards its end). A result must be
// what folding the name onto the current directory gives, its last
// component pointer must point into it, and a result that does not fit
// must leave the buffer untouched.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "path/full_path.h"

using namespace ferrit;

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string CurrentDirectory() {
  static const std::string cwd = [] {
    char buffer[platform::kPathCapacity];
    return std::string(getcwd(buffer, sizeof buffer) ? buffer : "/");
  }();
  return cwd;
}

// "." and ".." folded, repeated separators merged, a trailing separator
// kept; relative names taken against the current directory.
std::string Folded(const std::string& name) {
  std::string whole = name[0] == '/' ? name : CurrentDirectory() + "/" + name;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= whole.size()) {
    std::size_t end = whole.find('/', start);
    if (end == std::string::npos) end = whole.size();
    std::string segment = whole.substr(start, end - start);
    if (segment == "..") {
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

void CheckGetFullPath(const std::string& name, std::size_t capacity) {
  auto text = std::make_unique<char[]>(name.size() + 1);
  std::memcpy(text.get(), name.c_str(), name.size() + 1);
  auto buffer = std::make_unique<char[]>(capacity == 0 ? 1 : capacity);
  std::memset(buffer.get(), 'k', capacity == 0 ? 1 : capacity);
  char* last = reinterpret_cast<char*>(1);
  std::size_t length = platform::GetFullPath(text.get(), capacity, buffer.get(), &last);
  if (length == 0 || length >= capacity) {
    // Nothing written, nothing pointed at.
    Check(last == nullptr);
    for (std::size_t i = 0; i < capacity; ++i) Check(buffer[i] == 'k');
    if (length == 0) Check(name.empty() || capacity == 0);
    if (!name.empty() && capacity > 0 && length >= capacity) {
      // Too small is said only of a path that really does not fit here.
      std::string expected = Folded(name);
      Check(expected.size() + 1 > capacity ||
            expected.size() + 1 > platform::kPathCapacity ||
            name.size() + CurrentDirectory().size() + 2 > platform::kPathCapacity);
    }
    return;
  }
  Check(buffer[length] == '\0' && std::strlen(buffer.get()) == length);
  const std::string result(buffer.get(), length);
  Check(result == Folded(name));
  if (result.back() == '/') {
    Check(last == nullptr);
  } else {
    Check(last != nullptr && last > buffer.get() && last <= buffer.get() + length);
    Check(last[-1] == '/' && std::strchr(last, '/') == nullptr);
  }
}

void CheckResolveFullPath(const std::string& name, std::size_t capacity) {
  auto text = std::make_unique<char[]>(name.size() + 1);
  std::memcpy(text.get(), name.c_str(), name.size() + 1);
  auto buffer = std::make_unique<char[]>(capacity == 0 ? 1 : capacity);
  char* last = nullptr;
  std::size_t length = ResolveFullPath(text.get(), capacity, buffer.get(), &last);
  if (length > 0 && length < capacity) {
    Check(std::strlen(buffer.get()) == length);
    // A name in one pair of quotes resolves as the text inside them.
    std::string_view inner = StripEnclosingQuotes(name);
    if (!inner.empty() && inner.size() != name.size() &&
        inner.size() < PathBuffer::kCapacity)
      Check(std::string(buffer.get()) == Folded(std::string(inner)));
  }
  PathBuffer path;
  if (ResolveFullPath(text.get(), path))
    Check(path.size() < PathBuffer::kCapacity && path.size() == std::strlen(path.c_str()));
  else
    Check(path.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two leading bytes give the capacity; the rest, up to a NUL, is the name.
  if (size < 2) return 0;
  const std::size_t capacity =
      ((std::size_t(data[0]) << 8) | data[1]) % (platform::kPathCapacity + 64);
  std::string name(reinterpret_cast<const char*>(data + 2), size - 2);
  name = name.substr(0, name.find('\0'));
  CheckGetFullPath(name, capacity);
  CheckResolveFullPath(name, capacity);
  return 0;
}
