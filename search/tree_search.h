// The search of a whole directory tree, depth first and pre-order.
#pragma once

#include "search/search_request.h"

namespace ferrit {

// Reports the matches of `directory` and then of each subdirectory's tree in
// turn. Every match is reported against one search root: the full path of
// `directory`, resolved once here.
void SearchTree(const SearchRequest& request, const char* directory);

}  // namespace ferrit
