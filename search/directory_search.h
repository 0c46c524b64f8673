// The search of one directory, pattern by pattern.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "search/search_request.h"

namespace ferrit {

// Hands every entry of `directory` that matches `pattern` and is of a kind
// the request asks for to its sink. `follow_up` tells the platform whether
// the same directory is enumerated again right after this pattern.
void SearchPattern(const SearchRequest& request, std::string_view directory,
                   std::string_view pattern, const char* search_root,
                   platform::FindFollowUp follow_up = platform::FindFollowUp::None);

// Reports, pattern by pattern, the matches in one directory; no descent.
// `after` says whether the caller enumerates the directory again once the
// patterns are done (the tree search's descent does).
void SearchDirectory(const SearchRequest& request, const char* directory,
                     platform::FindFollowUp after = platform::FindFollowUp::None);

}  // namespace ferrit
