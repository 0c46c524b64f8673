// The current directory of the process, recorded once per run before the
// roots are built; the base of paths shown relative to the current
// directory.
#pragma once

#include "search/path_buffer.h"

namespace ferrit {

extern PathBuffer RunCurrentDirectory;

}  // namespace ferrit
