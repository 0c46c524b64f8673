/*
 * Replaces characters one for one in its by-value parameter, so the length never changes.
 */
#include "path/path_text.h"

namespace ferrit {

std::string ConvertForwardSlashes(std::string text, platform::PathStyle style) {
  if (platform::ConvertsForwardSlashes(style))
    for (char& c : text)
      if (c == '/') c = platform::PathSeparatorOf(style);
  return text;
}

}  // namespace ferrit
