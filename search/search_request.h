// The one search request of a run, its flags, and the run-wide match limit.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "report/path_display_mode.h"

namespace ferrit {

using SearchFlags = std::uint32_t;
inline constexpr SearchFlags Verbose = 0x01;
inline constexpr SearchFlags ShowVersion = 0x02;
inline constexpr SearchFlags Files = 0x04;
inline constexpr SearchFlags Directories = 0x08;
inline constexpr SearchFlags MarkDirectories = 0x10;

// The matches that may still be reported in this run. One per run; every
// request and reporter refers to it.
using MatchCounter = std::uint32_t;
inline constexpr MatchCounter kNoMatchLimit = 0xFFFFFFFFu;

// The ordinary end of a limited run, not an error.
class MatchLimitExhausted : public std::exception {};

// Called before a match is written: throws when the limit is used up.
inline void ClaimMatch(MatchCounter& counter) {
  if (counter == 0) throw MatchLimitExhausted();
  --counter;
}

struct SearchRequest {
  SearchRequest(std::string spec, PathDisplayMode display_mode,
                SearchFlags flags, MatchCounter& counter)
      : spec(std::move(spec)),
        display_mode(display_mode),
        flags(flags),
        counter(counter) {}
  SearchRequest(std::string spec, const char* search_root,
                PathDisplayMode display_mode, SearchFlags flags,
                MatchCounter& counter)
      : spec(std::move(spec)),
        search_root(search_root),
        display_mode(display_mode),
        flags(flags),
        counter(counter) {}

  std::string spec;
  // Full path of the root the current search started from; not owned. None
  // until the tree search fills it in.
  const char* search_root = nullptr;
  PathDisplayMode display_mode;
  SearchFlags flags;
  MatchCounter& counter;
};

}  // namespace ferrit
