// The path text shown for a match.
#pragma once

#include "path/path_buffer.h"
#include "report/path_display_mode.h"
#include "search/entry_sink.h"

namespace ferrit {

// Writes the displayed path of `entry` into `shown`: the full path, the
// bare name, or the path relative to the search root or to
// `current_directory`.
void ComposeDisplayPath(const FindEntry& entry, PathDisplayMode mode,
                        const char* search_root, const char* current_directory,
                        PathBuffer& shown);

}  // namespace ferrit
