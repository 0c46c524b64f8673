// The tool's own version: major, minor, revision, build.
#pragma once

#include <cstddef>
#include <string_view>

#include "cli/tool_version_info.h"

namespace ferrit {

struct ToolVersionNumbers {
  int major;
  int minor;
  int revision;
  int build;
};

inline constexpr ToolVersionNumbers ToolVersion{
    FERRIT_VERSION_MAJOR, FERRIT_VERSION_MINOR, FERRIT_VERSION_REVISION,
    FERRIT_VERSION_BUILD};

// The version as "%d.%d.%02d.%04d" writes it, at compile time.
struct ToolVersionTextBuffer {
  char text[32] = {};
  std::size_t length = 0;

  constexpr void Append(int value, int digits) {
    char reversed[12] = {};
    int count = 0;
    do {
      reversed[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 || count < digits);
    while (count > 0) text[length++] = reversed[--count];
  }
};
constexpr ToolVersionTextBuffer FormatToolVersionText() {
  ToolVersionTextBuffer result;
  result.Append(ToolVersion.major, 1);
  result.text[result.length++] = '.';
  result.Append(ToolVersion.minor, 1);
  result.text[result.length++] = '.';
  result.Append(ToolVersion.revision, 2);
  result.text[result.length++] = '.';
  result.Append(ToolVersion.build, 4);
  return result;
}

// The resource texts carry the version spelled out; it must not drift from
// the numbers.
static_assert(std::string_view(FormatToolVersionText().text) ==
              FERRIT_VERSION_TEXT);

}  // namespace ferrit
