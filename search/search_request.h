// The one search request of a run, its flags, and the run-wide match limit.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/platform.h"
#include "walk/reader.h"

namespace ferrit {

class EntrySink;
class ProblemSink;

using SearchFlags = std::uint32_t;
inline constexpr SearchFlags Verbose = 0x01;
inline constexpr SearchFlags ShowVersion = 0x02;
// The kinds of entry searched for, with the enumeration's own values.
inline constexpr SearchFlags Files = platform::kFileEntries;
inline constexpr SearchFlags Directories = platform::kDirectoryEntries;
inline constexpr SearchFlags MarkDirectories = 0x10;

// The matches that may still be reported in this run. One per run; the
// reporter of the run claims each match from it.
using MatchCounter = std::uint32_t;
inline constexpr MatchCounter kNoMatchLimit = 0xFFFFFFFFu;

// The ordinary end of a limited run, not an error.
class MatchLimitExhausted : public std::exception {};

// Called before a match is written: throws when the limit is used up.
inline void ClaimMatch(MatchCounter& counter) {
  if (counter == 0) throw MatchLimitExhausted();
  --counter;
}

// Whether a root that names nothing, or no directory, is said through the
// request's problems: so for the roots a user names; a missing directory in
// an environment variable's list (PATH) is ordinary.
enum class AbsentRoots : std::uint8_t {
  Unsaid,
  Said
};

struct SearchRequest {
  SearchRequest(std::string search_spec, SearchFlags flags, EntrySink& sink)
      : search_spec(std::move(search_spec)), flags(flags), sink(sink) {}

  // The patterns, separated by ';'.
  std::string search_spec;
  SearchFlags flags;
  // Where every wanted entry goes, in the order the search finds it.
  EntrySink& sink;
  // Full path of the root the current search started from; not owned. None
  // until the search of a root fills it in.
  const char* search_root = nullptr;
  // Who reads directories for the walk, shared by every root of the run;
  // none: each search reads on its own thread alone.
  walk::Reader* reader = nullptr;
  // Where the problems the user must hear of go; none: they go unsaid.
  ProblemSink* problems = nullptr;
  AbsentRoots absent_roots = AbsentRoots::Unsaid;
};

}  // namespace ferrit
