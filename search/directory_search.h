// The search of one directory, pattern by pattern.
#pragma once

#include <string_view>

#include "search/search_request.h"

namespace ferrit {

// Reports every entry of `directory` that matches `pattern` and is of a
// kind the flags ask for.
void SearchPattern(std::string_view directory, std::string_view pattern,
                   const char* search_root, PathDisplayMode display_mode,
                   SearchFlags flags, MatchCounter& counter);

// Reports, pattern by pattern, the matches in one directory; no descent.
void SearchDirectory(const SearchRequest& request, const char* directory);

}  // namespace ferrit
