// The ordered list of roots of one run, from a root text or from an
// environment variable.
#pragma once

#include <string>
#include <vector>

namespace ferrit {

// Non-empty root texts in source order, spelled as in the source (apart
// from the conversion of '/' in a root text on Windows).
using RootList = std::vector<std::string>;

// The roots of a ';'-separated root text, with '/' converted on a platform
// whose paths accept both separators.
RootList RootsFromText(std::string text);

// The directories listed in an environment variable, split at the
// platform's own list separator and kept as written there. Empty when the
// variable is not set.
RootList RootsFromEnvironment(const char* name);

// The value of an environment variable; empty when it is not set.
std::string ReadEnvironmentValue(const char* name);

}  // namespace ferrit
