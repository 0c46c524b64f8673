#include "path/relative_path.h"

#include <cstring>

#include "path/path_compare.h"
#include "path/path_text.h"

namespace ferrit {
namespace {

// A base of one full path, its added separator and the terminator.
constexpr std::size_t kWorkCapacity = platform::kPathCapacity + 1;

char* CopyUnchanged(const char* path, char* out, std::size_t capacity) {
  // Only a path longer than the caller's buffer is cut; the display paths
  // handed in always fit.
  std::size_t length = std::strlen(path);
  if (length >= capacity) length = capacity - 1;
  std::memcpy(out, path, length);
  out[length] = '\0';
  return out;
}

bool HasDriveDesignator(const char* text) {
  return text[0] != '\0' && text[1] == ':';
}

// Copies at most capacity - 1 characters of `text` with the ASCII letters
// upper-cased.
void FoldedCopy(const char* text, char* out, std::size_t capacity) {
  std::size_t i = 0;
  for (; text[i] != '\0' && i + 1 < capacity; ++i) out[i] = FoldAsciiCase(text[i]);
  out[i] = '\0';
}

}  // namespace

char* RelativePath(const char* path, const char* base, char* out,
                   std::size_t capacity, platform::PathStyle style) {
  if (capacity == 0) return out;
  if (base == nullptr || base[0] == '\0')
    return CopyUnchanged(path, out, capacity);

  // In Windows style two drive paths take '\'; otherwise a '/' anywhere
  // says the texts follow the POSIX convention. POSIX paths have '/' alone:
  // a '\' or a ':' there belongs to a name.
  char separator = '/';
  if (style == platform::PathStyle::Windows &&
      ((HasDriveDesignator(path) && HasDriveDesignator(base)) ||
       (std::strchr(path, '/') == nullptr && std::strchr(base, '/') == nullptr)))
    separator = '\\';

  std::size_t base_length = std::strlen(base);
  if (base_length + 2 > kWorkCapacity)
    return CopyUnchanged(path, out, capacity);
  char working_base[kWorkCapacity];
  std::memcpy(working_base, base, base_length + 1);
  ForceTrailingSeparator(working_base, sizeof working_base, separator, style);

  std::size_t shared;
  if (platform::PathsIgnoreCase(style)) {
    // The shared part never reaches beyond the working base, so a copy of
    // the path as long as the base is enough for the comparison.
    char folded_base[kWorkCapacity];
    char folded_path[kWorkCapacity];
    FoldedCopy(working_base, folded_base, sizeof folded_base);
    FoldedCopy(path, folded_path, sizeof folded_path);
    shared = CommonPrefixLength(folded_path, folded_base);
  } else {
    shared = CommonPrefixLength(path, working_base);
  }
  // Whole segments only: Sub is no part of Subway.
  while (shared > 0 && !IsPathSeparatorOf(path[shared - 1], style)) --shared;
  if (shared == 0) return CopyUnchanged(path, out, capacity);

  const char* rest = path + shared;
  std::size_t levels = CountChar(working_base + shared, separator);
  std::size_t rest_length = std::strlen(rest);
  // Too many ".." segments for the buffer: the full path shows instead.
  if (levels > (capacity - 1) / 3 || levels * 3 + rest_length >= capacity)
    return CopyUnchanged(path, out, capacity);

  char* cursor = out;
  for (std::size_t i = 0; i < levels; ++i) {
    *cursor++ = '.';
    *cursor++ = '.';
    *cursor++ = separator;
  }
  std::memcpy(cursor, rest, rest_length + 1);
  return out;
}

}  // namespace ferrit
