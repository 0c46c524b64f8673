// The search of one directory, pattern by pattern.
#pragma once

#include <string_view>

#include "search/find_sequence.h"
#include "search/search_request.h"
#include "walk/tree_walk.h"

namespace ferrit {

// The enumerations a search for `request` makes of each directory: every
// pattern the request names but ".", which names the directory itself,
// with the options of SearchPattern.
walk::ReadPlan PatternPlan(const SearchRequest& request);

// Hands every entry of the directory `walk` is in, named by `text` (written
// in `form`), that matches `pattern` and is of a kind the request asks for
// to its sink.
void SearchPattern(const SearchRequest& request, walk::TreeWalk& walk,
                   std::string_view text, DirectoryText form,
                   std::string_view pattern, const char* search_root);

// Reports, pattern by pattern, the matches in the directory `walk` is in,
// named by `text` (written in `form`); every match is reported against
// `search_root`.
void SearchListedDirectory(const SearchRequest& request, walk::TreeWalk& walk,
                           std::string_view text, DirectoryText form,
                           const char* search_root);

// The subdirectory `name` of the directory the walk is in, named by
// `text`, could not be opened: of its patterns only "." finds something,
// the directory itself, as its parent names it.
void SearchUnopenedDirectory(const SearchRequest& request, const walk::TreeWalk& walk,
                             const char* name, std::string_view text,
                             const char* search_root);

// After `walk` started at the root `root`: says that the root is not there,
// where it is not and the request says absent roots.
void ReportAbsentRoot(const SearchRequest& request, const walk::TreeWalk& walk,
                      std::string_view root);

// Tells the request's problems that `directory` was lost to the search, as
// `walk` found (TreeWalk::loss); nothing when the walk lost nothing.
void ReportLoss(const SearchRequest& request, const walk::TreeWalk& walk,
                std::string_view directory);

// Reports, pattern by pattern, the matches in one directory; no descent.
void SearchDirectory(const SearchRequest& request, const char* directory);

}  // namespace ferrit
