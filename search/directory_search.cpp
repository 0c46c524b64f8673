#include "search/directory_search.h"

#include "report/match_reporter.h"
#include "search/find_sequence.h"
#include "search/list_splitter.h"
#include "search/path_buffer.h"

namespace ferrit {

void SearchPattern(std::string_view directory, std::string_view pattern,
                   const char* search_root, PathDisplayMode display_mode,
                   SearchFlags flags, MatchCounter& counter,
                   platform::FindFollowUp follow_up) {
  FindFlags kinds = 0;
  if (flags & Directories) kinds |= FindDirectories;
  if (flags & Files) kinds |= FindFiles;
  // Times, sizes and attributes are read only for verbose lines.
  platform::FindOptions options;
  options.detail = (flags & Verbose) ? platform::FindDetail::Full
                                     : platform::FindDetail::NameAndKind;
  options.follow_up = follow_up;
  FindSequence sequence(directory, pattern, kinds, options);
  MatchReporter reporter{search_root, display_mode, flags, counter};
  for (const FindEntry& entry : sequence) reporter.report(entry);
}

void SearchDirectory(const SearchRequest& request, const char* directory,
                     platform::FindFollowUp after) {
  // Below the top of a tree the search root is handed down, already a full
  // path; only a search of its own resolves it.
  const char* search_root = request.search_root;
  PathBuffer resolved;
  if (search_root == nullptr) {
    if (!ResolveFullPath(directory, resolved)) return;
    search_root = resolved.c_str();
  }
  // A root written in quotes is enumerated without them, as it is resolved.
  std::string_view enumerated = StripEnclosingQuotes(directory);
  ListSplitter patterns(request.spec, kListSeparator);
  std::string_view pattern;
  bool more = patterns.Next(pattern);
  while (more) {
    std::string_view current = pattern;
    more = patterns.Next(pattern);
    SearchPattern(enumerated, current, search_root, request.display_mode,
                  request.flags, request.counter,
                  more ? platform::FindFollowUp::SameDirectory : after);
  }
}

}  // namespace ferrit
