#include "search/directory_search.h"

#include "path/full_path.h"
#include "path/list_splitter.h"
#include "search/entry_sink.h"
#include "search/find_sequence.h"

namespace ferrit {

void SearchPattern(const SearchRequest& request, std::string_view directory,
                   std::string_view pattern, const char* search_root,
                   platform::FindFollowUp follow_up) {
  // Times, sizes and attributes are read only for verbose lines.
  platform::FindOptions options;
  options.detail = (request.flags & Verbose) ? platform::FindDetail::Full
                                             : platform::FindDetail::NameAndKind;
  options.follow_up = follow_up;
  FindSequence sequence(directory, pattern, request.flags & (Files | Directories),
                        options);
  while (sequence.Next()) request.sink.Report(sequence.entry(), search_root);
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
  ListSplitter patterns(request.search_spec, kListSeparator);
  std::string_view pattern;
  bool more = patterns.Next(pattern);
  while (more) {
    std::string_view current = pattern;
    more = patterns.Next(pattern);
    SearchPattern(request, enumerated, current, search_root,
                  more ? platform::FindFollowUp::SameDirectory : after);
  }
}

}  // namespace ferrit
