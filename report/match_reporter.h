// Claims each match against the run's limit and writes its result line.
#pragma once

#include "report/path_display_mode.h"
#include "search/find_sequence.h"
#include "search/search_request.h"

namespace ferrit {

struct MatchReporter {
  const char* search_root;
  PathDisplayMode display_mode;
  SearchFlags flags;
  MatchCounter& counter;

  // Throws MatchLimitExhausted, before anything is written, when the limit
  // is used up; throws nothing else.
  void report(const FindEntry& entry) const;
};

}  // namespace ferrit
