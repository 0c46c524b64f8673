/*
 * Splitting finds where the name and the extension begin in one pass, then copies four adjoining
 * slices, which give the path back when strung together unless one was cut. Joining appends the
 * parts in that same order and stops at the first that does not fit. Both accept either separator;
 * the style matters only for a separator that joining adds.
 */
#include "report/path_parts.h"

#include <cstring>
#include <string_view>

#include "report/path_text.h"

namespace ferrit {
namespace {

// A null `out` skips the part, so a caller can ask for just the parts it needs.
void CopyPart(std::string_view part, char* out) {
  if (out == nullptr) return;
  std::size_t length = part.size() < kPathPartCapacity
                           ? part.size()
                           : kPathPartCapacity - 1;
  std::memcpy(out, part.data(), length);
  out[length] = '\0';
}

// Appends `text` at `length` unless it would leave no room for the
// terminator.
bool Put(char* out, std::size_t capacity, std::size_t& length,
         std::string_view text) {
  // Equality already fails: with capacity 8 and length 5, three more characters would take the
  // terminator's place. This keeps `length` below `capacity`, so the subtraction cannot wrap.
  if (text.size() >= capacity - length) return false;
  std::memcpy(out + length, text.data(), text.size());
  length += text.size();
  return true;
}

}  // namespace

std::size_t SplitPathParts(const char* path, char* drive, char* directory,
                           char* name, char* extension) {
  std::string_view text(path);
  std::size_t start = 0;
  if (text.size() >= 2 && text[1] == ':') start = 2;

  std::size_t name_start = start;
  std::size_t last_dot = std::string_view::npos;
  // In "C:\a.b\c" the name starts at 7 and the last dot is at 4, so "c" has no extension.
  for (std::size_t i = start; i < text.size(); ++i) {
    if (IsPathSeparator(text[i])) name_start = i + 1;
    else if (text[i] == '.') last_dot = i;
  }
  // A dot inside the directory part does not start an extension.
  std::size_t name_end = last_dot != std::string_view::npos &&
                                 last_dot >= name_start
                             ? last_dot
                             : text.size();

  CopyPart(text.substr(0, start), drive);
  CopyPart(text.substr(start, name_start - start), directory);
  CopyPart(text.substr(name_start, name_end - name_start), name);
  CopyPart(text.substr(name_end), extension);
  return name_start;
}

char* JoinPathParts(char* out, std::size_t capacity, const char* drive,
                    const char* directory, const char* name,
                    const char* extension, platform::PathStyle style) {
  if (capacity == 0) return nullptr;
  std::size_t length = 0;
  bool fits = true;
  if (drive != nullptr && drive[0] != '\0') {
    // Just the first character is used, so "C" and "C:" both give "C:".
    const char designator[] = {drive[0], ':'};
    fits = Put(out, capacity, length, {designator, 2});
  }
  if (fits && directory != nullptr && directory[0] != '\0') {
    std::string_view text(directory);
    fits = Put(out, capacity, length, text);
    const char separator = platform::PathSeparatorOf(style);
    if (fits && !IsPathSeparator(text.back()))
      fits = Put(out, capacity, length, {&separator, 1});
  }
  if (fits && name != nullptr) fits = Put(out, capacity, length, name);
  if (fits && extension != nullptr && extension[0] != '\0') {
    if (extension[0] != '.') fits = Put(out, capacity, length, ".");
    if (fits) fits = Put(out, capacity, length, extension);
  }
  // Earlier parts may already stand in `out` without a terminator.
  if (!fits) {
    out[0] = '\0';
    return nullptr;
  }
  out[length] = '\0';
  return out;
}

}  // namespace ferrit
