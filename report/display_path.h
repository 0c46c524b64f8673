// The path text shown for a match.
#pragma once

#include "report/path_display_mode.h"
#include "search/find_sequence.h"

namespace ferrit {

// Writes the displayed path of `entry` into `shown`: the full path, the
// bare name, or the path relative to the search root or to the current
// directory recorded at the start of the run.
void ComposeDisplayPath(const FindEntry& entry, PathDisplayMode mode,
                        const char* search_root, PathBuffer& shown);

}  // namespace ferrit
