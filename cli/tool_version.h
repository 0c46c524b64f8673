// The tool's own version: major, minor, revision, build.
#pragma once

namespace ferrit {

struct ToolVersionNumbers {
  int major;
  int minor;
  int revision;
  int build;
};

inline constexpr ToolVersionNumbers ToolVersion{1, 14, 4, 58};

}  // namespace ferrit
