// The ordered list of roots of one run, from the root text or from an
// environment variable.
#pragma once

#include <string>
#include <vector>

#include "cli/run_settings.h"
#include "platform/profile.h"

namespace ferrit {

// Non-empty root texts in source order, spelled as in the source (apart
// from the conversion of '/' in a root text on Windows).
using RootList = std::vector<std::string>;

RootList BuildRootList(const RunSettings& settings);

// The value of an environment variable; empty when it is not set.
std::string ReadEnvironmentValue(const char* name);

// A copy of `text` with every '/' turned into the path separator, on a
// platform whose paths accept both; elsewhere `text` unchanged.
std::string ConvertForwardSlashes(
    std::string text, platform::PathStyle style = platform::kNativeStyle);

}  // namespace ferrit
