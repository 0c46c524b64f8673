// How a found path is shown.
#pragma once

#include <cstdint>

namespace ferrit {

// Any value outside the four is shown as FullPath.
enum PathDisplayMode : std::int32_t {
  FullPath = 0,
  NameOnly = 1,
  RelativeToRoot = 2,
  RelativeToCurrentDirectory = 3,
};

}  // namespace ferrit
