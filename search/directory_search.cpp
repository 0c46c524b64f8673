#include "search/directory_search.h"

#include "path/full_path.h"
#include "path/list_splitter.h"
#include "search/entry_sink.h"
#include "search/problem_sink.h"
#include "walk/synchronous_reader.h"

namespace ferrit {

namespace {

// Shared by PatternPlan and SearchPattern, so the planned enumerations and the actual searches ask
// for the same kinds and detail.
platform::FindOptions PatternOptions(const SearchRequest& request) {
  platform::FindOptions options;
  options.kinds = WantedKinds(request.flags & (Files | Directories));
  // Times, sizes and attributes are read only for verbose lines.
  options.detail = (request.flags & Verbose) ? platform::FindDetail::Full
                                             : platform::FindDetail::NameAndKind;
  return options;
}

}  // namespace

walk::ReadPlan PatternPlan(const SearchRequest& request) {
  walk::ReadPlan plan;
  plan.enumerations.options = PatternOptions(request);
  ListSplitter patterns(request.search_spec, kListSeparator);
  for (std::string_view pattern; patterns.Next(pattern);)
    if (pattern != ".") plan.enumerations.patterns.emplace_back(pattern);
  plan.version_column = (request.flags & Verbose) && (request.flags & ShowVersion);
  if constexpr (!platform::kHasVersionService)
    if (plan.version_column) plan.files = std::make_shared<const platform::FileOpener>();
  return plan;
}

void SearchPattern(const SearchRequest& request, walk::TreeWalk& walk,
                   std::string_view text, DirectoryText form,
                   std::string_view pattern, const char* search_root) {
  platform::FindOptions options = PatternOptions(request);
  FindSequence sequence(walk.directory(), walk.listing(), text, form, pattern,
                        options.kinds, options, &walk.versions(), &walk);
  while (sequence.Next()) request.sink.Report(sequence.entry(), search_root);
}

void SearchListedDirectory(const SearchRequest& request, walk::TreeWalk& walk,
                           std::string_view text, DirectoryText form,
                           const char* search_root) {
  ListSplitter patterns(request.search_spec, kListSeparator);
  for (std::string_view pattern; patterns.Next(pattern);)
    SearchPattern(request, walk, text, form, pattern, search_root);
}

void SearchUnopenedDirectory(const SearchRequest& request, const walk::TreeWalk& walk,
                             const char* name, std::string_view text,
                             const char* search_root) {
  platform::FindDetail detail = (request.flags & Verbose)
                                    ? platform::FindDetail::Full
                                    : platform::FindDetail::NameAndKind;
  ListSplitter patterns(request.search_spec, kListSeparator);
  for (std::string_view pattern; patterns.Next(pattern);) {
    if (pattern != ".") continue;
    FindEntry entry;
    // An entry that cannot be described is passed over without a report.
    if (!platform::DescribeEntry(walk.directory(), name, detail, entry.find_data))
      continue;
    entry.path.Assign(text);
    entry.directory = &walk.directory();
    // The kind is known only once the entry has been described, so the request's kinds are checked
    // here rather than before.
    bool directory = (entry.find_data.attributes & platform::kAttributeDirectory) != 0;
    if ((request.flags & (directory ? Directories : Files)) == 0) continue;
    request.sink.Report(entry, search_root);
  }
}

void ReportAbsentRoot(const SearchRequest& request, const walk::TreeWalk& walk,
                      std::string_view root) {
  if (request.problems == nullptr || request.absent_roots != AbsentRoots::Said) return;
  // The program's own words, the same on every platform.
  switch (walk.top_problem()) {
    case platform::RootProblem::None:
      return;
    case platform::RootProblem::Missing:
      request.problems->RootNotSearched(root, "No such file or directory");
      return;
    case platform::RootProblem::NotADirectory:
      request.problems->RootNotSearched(root, "Not a directory");
      return;
  }
}

void ReportLoss(const SearchRequest& request, const walk::TreeWalk& walk,
                std::string_view directory) {
  if (walk.loss() != walk::TreeWalk::Loss::None && request.problems != nullptr)
    request.problems->DirectoryLost(directory, walk.LossCause());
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
  walk::SynchronousReader alone;
  walk::TreeWalk walk(request.reader != nullptr ? *request.reader : alone,
                      walk::DefaultWalkSettings(), PatternPlan(request));
  walk.Start(enumerated, false);
  ReportAbsentRoot(request, walk, directory);
  ReportLoss(request, walk, enumerated);
  SearchListedDirectory(request, walk, enumerated, DirectoryText::AsGiven, search_root);
}

}  // namespace ferrit
