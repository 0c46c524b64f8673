// RelativePath and the path-text helpers it is built from, given any two
// texts, either path style and any output capacity. Every buffer is
// allocated at exactly its size, so AddressSanitizer's redzones are the
// guard bytes: nothing may be read or written past them. Where both texts
// are plain full paths of the style, the result must also be right: the
// path relative to the base, or the path unchanged when that does not fit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "path/path_text.h"
#include "path/relative_path.h"

using namespace ferrit;
using platform::PathStyle;

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A text in a heap block of exactly its length and the terminator.
std::unique_ptr<char[]> Exact(const std::string& text) {
  auto block = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(block.get(), text.c_str(), text.size() + 1);
  return block;
}

char Fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool SameSegment(const std::string& a, const std::string& b, PathStyle style) {
  if (style == PathStyle::Posix) return a == b;
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return Fold(x) == Fold(y); });
}

// A plain full path: Posix "/a/b", Windows "X:\a\b"; no empty, "." or ".."
// segment, no separator of the other style. A base may be the root.
// Segment 0 is the drive in Windows style.
bool PlainSegments(const std::string& text, PathStyle style, bool is_base,
                   std::vector<std::string>& segments) {
  const char separator = platform::PathSeparatorOf(style);
  std::size_t start;
  if (style == PathStyle::Posix) {
    if (text.empty() || text[0] != '/') return false;
    start = 1;
  } else {
    if (text.size() < 3 || text[1] != ':' || text[2] != '\\' ||
        text[0] == '\\' || text[0] == '/')
      return false;
    segments.push_back(text.substr(0, 1));
    start = 3;
  }
  if (style == PathStyle::Windows && text.find('/') != std::string::npos)
    return false;
  std::size_t first = segments.size();
  if (start == text.size()) return is_base;  // the root
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    std::string segment = text.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    segments.push_back(segment);
    start = end + 1;
  }
  return segments.size() > first;
}

// What RelativePath must give for two plain full paths, or the path itself
// when they share nothing.
std::string ExpectedRelative(const std::vector<std::string>& path,
                             const std::vector<std::string>& base,
                             const std::string& path_text, PathStyle style) {
  const std::string separator(1, platform::PathSeparatorOf(style));
  std::size_t shared = 0;
  // The last segment of the path is its name: never part of the shared
  // directories.
  while (shared < base.size() && shared + 1 < path.size() &&
         SameSegment(path[shared], base[shared], style))
    ++shared;
  if (style == PathStyle::Windows && shared == 0) return path_text;
  std::string result;
  for (std::size_t i = shared; i < base.size(); ++i) result += ".." + separator;
  for (std::size_t i = shared; i < path.size(); ++i)
    result += (i > shared ? separator : "") + path[i];
  return result;
}

void CheckRelativePath(const std::string& path, const std::string* base,
                       std::size_t capacity, PathStyle style) {
  auto path_block = Exact(path);
  std::unique_ptr<char[]> base_block = base ? Exact(*base) : nullptr;
  auto out = std::make_unique<char[]>(std::max<std::size_t>(capacity, 1));
  char* result = RelativePath(path_block.get(), base_block.get(), out.get(),
                              capacity, style);
  Check(result == out.get());
  if (capacity == 0) return;
  const std::size_t length = strnlen(out.get(), capacity);
  Check(length < capacity);
  const std::string shown(out.get(), length);
  const std::string unchanged = path.substr(0, capacity - 1);
  if (base == nullptr || base->empty()) {
    Check(shown == unchanged);
    return;
  }
  std::vector<std::string> path_segments, base_segments;
  if (!PlainSegments(path, style, false, path_segments) ||
      !PlainSegments(*base, style, true, base_segments))
    return;
  std::string expected =
      ExpectedRelative(path_segments, base_segments, path, style);
  if (expected.size() < capacity && base->size() + 1 < platform::kPathCapacity)
    Check(shown == expected);
  else
    Check(shown == unchanged);
}

void CheckHelpers(const std::string& path, const std::string& other,
                  std::size_t capacity, PathStyle style) {
  auto path_block = Exact(path);
  if (capacity > 0) {
    auto text = std::make_unique<char[]>(capacity);
    std::size_t length = std::min(path.size(), capacity - 1);
    std::memcpy(text.get(), path.data(), length);
    text[length] = '\0';
    const char separator = platform::PathSeparatorOf(style);
    ForceTrailingSeparator(text.get(), capacity, separator, style);
    std::size_t after = strnlen(text.get(), capacity);
    Check(after < capacity);
    if (length > 0 &&
        (length + 1 < capacity || IsPathSeparatorOf(path[length - 1], style)))
      Check(text[after - 1] == separator);
  }

  auto other_block = Exact(other);
  std::size_t common = CommonPrefixLength(path_block.get(), other_block.get());
  Check(common <= std::min(path.size(), other.size()));
  Check(path.compare(0, common, other, 0, common) == 0);
  Check(CountChar(path_block.get(), '/') ==
        static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Three leading bytes: the style and whether there is a base, then the
  // capacity; the rest is the path, a NUL, and the base.
  if (size < 3) return 0;
  const PathStyle style = (data[0] & 1) ? PathStyle::Windows : PathStyle::Posix;
  const bool base_absent = (data[0] & 2) != 0;
  const std::size_t capacity =
      ((std::size_t(data[1]) << 8) | data[2]) % (platform::kPathCapacity + 64);
  std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  std::size_t split = rest.find('\0');
  std::string path = rest.substr(0, split);
  std::string base = split == std::string::npos ? "" : rest.substr(split + 1);
  base = base.substr(0, base.find('\0'));

  CheckRelativePath(path, base_absent ? nullptr : &base, capacity, style);
  CheckHelpers(path, base, capacity, style);
  return 0;
}
