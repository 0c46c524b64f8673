// Diagnostics of the POSIX enumeration, for tests: how many enumerations
// are open right now. Every exit from a search, the match limit's
// exception included, must bring it back to where it was.
#pragma once

#include <cstddef>

namespace ferrit::platform::posix {

std::size_t OpenFindHandleCount();

}  // namespace ferrit::platform::posix
