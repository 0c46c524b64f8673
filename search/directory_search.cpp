#include "search/directory_search.h"

#include "report/match_reporter.h"
#include "search/find_sequence.h"
#include "search/list_splitter.h"
#include "search/path_buffer.h"

namespace ferrit {

void SearchPattern(std::string_view directory, std::string_view pattern,
                   const char* search_root, PathDisplayMode display_mode,
                   SearchFlags flags, MatchCounter& counter) {
  FindFlags kinds = 0;
  if (flags & Directories) kinds |= FindDirectories;
  if (flags & Files) kinds |= FindFiles;
  // Times, sizes and attributes are read only for verbose lines.
  platform::FindDetail detail = (flags & Verbose)
                                    ? platform::FindDetail::Full
                                    : platform::FindDetail::NameAndKind;
  FindSequence sequence(directory, pattern, kinds, detail);
  MatchReporter reporter{search_root, display_mode, flags, counter};
  for (const FindEntry& entry : sequence) reporter.report(entry);
}

void SearchDirectory(const SearchRequest& request, const char* directory) {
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
  while (patterns.Next(pattern))
    SearchPattern(enumerated, pattern, search_root,
                  request.display_mode, request.flags, request.counter);
}

}  // namespace ferrit
