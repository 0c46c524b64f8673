// The path text shown for a match.
#pragma once

#include <string_view>

#include "path/path_buffer.h"
#include "report/path_display_mode.h"
#include "search/entry_sink.h"

namespace ferrit {

// The displayed path of `entry`: the full path, the bare name, or the path
// relative to the search root or to `current_directory`. The full path and
// the name are the entry's own text, not copied; a relative path is written
// into `room`. The view lasts while the entry and `room` do.
std::string_view ComposeDisplayPath(const FindEntry& entry, PathDisplayMode mode,
                                    const char* search_root,
                                    const char* current_directory, PathBuffer& room);

}  // namespace ferrit
