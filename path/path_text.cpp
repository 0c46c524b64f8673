#include "path/path_text.h"

#include <cstring>

namespace ferrit {

char* ForceTrailingSeparator(char* text, std::size_t capacity, char separator,
                             platform::PathStyle style) {
  std::size_t length = std::strlen(text);
  if (length == 0) return text;
  char& last = text[length - 1];
  if (last == separator) return text;
  if (IsPathSeparatorOf(last, style)) {
    last = separator;
  } else if (length + 1 < capacity) {
    text[length] = separator;
    text[length + 1] = '\0';
  }
  return text;
}

std::size_t CommonPrefixLength(const char* a, const char* b) {
  std::size_t length = 0;
  while (a[length] != '\0' && a[length] == b[length]) ++length;
  return length;
}

std::size_t CountChar(const char* text, char c) {
  std::size_t count = 0;
  for (; *text != '\0'; ++text)
    if (*text == c) ++count;
  return count;
}

std::string ConvertForwardSlashes(std::string text, platform::PathStyle style) {
  if (platform::ConvertsForwardSlashes(style))
    for (char& c : text)
      if (c == '/') c = platform::PathSeparatorOf(style);
  return text;
}

}  // namespace ferrit
