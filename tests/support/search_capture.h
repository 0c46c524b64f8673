// Runs a search in-process into a reporter whose lines are collected in a
// string: full paths, one per line. Without a reader the walk reads alone.
#pragma once

#include <string>

#include "path/path_buffer.h"
#include "report/match_reporter.h"
#include "report/output.h"
#include "search/directory_search.h"
#include "search/tree_search.h"

namespace ferrit::test {

enum class SearchScope {
  Directory,
  Tree
};

struct CapturedSearch {
  std::string lines;
  MatchCounter remaining = 0;  // matches the limit still allowed
  bool limit_reached = false;  // the search ended by MatchLimitExhausted
};

inline CapturedSearch CaptureSearch(const std::string& root,
                                    const std::string& patterns,
                                    SearchScope scope, SearchFlags flags = Files,
                                    MatchCounter limit = kNoMatchLimit,
                                    walk::Reader* reader = nullptr,
                                    ProblemSink* problems = nullptr) {
  StringOutput output;
  MatchReporter reporter(FullPath, flags, limit, PathBuffer(), output);
  SearchRequest request(patterns, flags, reporter);
  request.reader = reader;
  request.problems = problems;
  CapturedSearch result;
  try {
    if (scope == SearchScope::Tree)
      SearchTree(request, root.c_str());
    else
      SearchDirectory(request, root.c_str());
  } catch (const MatchLimitExhausted&) {
    result.limit_reached = true;
  }
  result.lines = output.text();
  result.remaining = reporter.remaining();
  return result;
}

}  // namespace ferrit::test
