// RelativePath given any two texts, of any length, in either path style.
// The base is allocated at exactly its size, so AddressSanitizer's redzones
// are its guard bytes: nothing may be read past them. Where both texts are
// plain full paths of the style, the result must also be right: the path
// relative to the base, or the path unchanged when they share nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "path/relative_path.h"
#include "platform/profile.h"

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
                       PathStyle style) {
  std::unique_ptr<char[]> base_block = base ? Exact(*base) : nullptr;
  std::string shown = "stale";
  RelativePath(path, base_block.get(), shown, style);
  if (base == nullptr || base->empty()) {
    Check(shown == path);
    return;
  }
  std::vector<std::string> path_segments, base_segments;
  if (!PlainSegments(path, style, false, path_segments) ||
      !PlainSegments(*base, style, true, base_segments))
    return;
  Check(shown == ExpectedRelative(path_segments, base_segments, path, style));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One leading byte: the style and whether there is a base; the rest is
  // the path, a NUL, and the base.
  if (size < 1) return 0;
  const PathStyle style = (data[0] & 1) ? PathStyle::Windows : PathStyle::Posix;
  const bool base_absent = (data[0] & 2) != 0;
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t split = rest.find('\0');
  std::string path = rest.substr(0, split);
  std::string base = split == std::string::npos ? "" : rest.substr(split + 1);
  base = base.substr(0, base.find('\0'));

  CheckRelativePath(path, base_absent ? nullptr : &base, style);
  return 0;
}
