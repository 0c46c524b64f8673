#include "search/tree_search.h"

#include <string_view>
#include <vector>

#include "path/full_path.h"
#include "search/directory_search.h"
#include "search/problem_sink.h"
#include "walk/synchronous_reader.h"
#include "walk/tree_walk.h"

namespace ferrit {
namespace {

// The full path of the top, ending in a separator, into `path`; false when
// it cannot be made.
bool PrepareTopPath(std::string_view text, PathBuffer& path) {
  PathBuffer search_path(text);
  EnsureTrailingSeparator(search_path);
  search_path.Append(kDefaultSearchSpec);
  return ResolveEnclosingDirectory(search_path.c_str(), path);
}

}  // namespace

void SearchTree(const SearchRequest& request, const char* directory) {
  PathBuffer search_root;
  if (!ResolveFullPath(directory, search_root)) return;
  SearchRequest rooted = request;
  rooted.search_root = search_root.c_str();

  // The top is listed through the text that names it (without quotes, as
  // it is resolved); every level below is entered from its parent by the
  // walk, and its entries are named by its full path. The path is one
  // buffer that grows by a name on the way down and shrinks on the way
  // back, and the descent is a loop, not a recursion: a level costs a few
  // words of heap and its name, however deep the tree.
  std::string_view text = StripEnclosingQuotes(directory);
  PathBuffer path;
  bool descend = PrepareTopPath(text, path);
  walk::SynchronousReader alone;
  walk::TreeWalk walk(request.reader != nullptr ? *request.reader : alone,
                      walk::DefaultWalkSettings(), PatternPlan(rooted));
  walk.Start(text, descend);
  ReportAbsentRoot(rooted, walk, directory);
  ReportLoss(rooted, walk, text);
  SearchListedDirectory(rooted, walk, text, DirectoryText::AsGiven, search_root.c_str());
  if (!descend) return;
  walk.DoneWithEntries();

  // The length of the path to each level's directory.
  std::vector<std::size_t> levels{path.size()};
  while (!levels.empty()) {
    const char* name = walk.NextSubdirectory();
    if (name == nullptr) {
      walk.Leave();
      levels.pop_back();
      continue;
    }
    path.Truncate(levels.back());
    EnsureTrailingSeparator(path);
    path.Append(name);
    if (!walk.Enter()) {
      // The subdirectory lost, or what remains of its parent (the top named
      // by its text).
      if (walk.loss() == walk::TreeWalk::Loss::Opened)
        ReportLoss(rooted, walk, path.view());
      else if (walk.loss() == walk::TreeWalk::Loss::Remaining)
        ReportLoss(rooted, walk,
                   levels.size() == 1 ? text : path.view().substr(0, levels.back()));
      if (walk.Unopened())
        SearchUnopenedDirectory(rooted, walk, name, path.view(), search_root.c_str());
      continue;
    }
    levels.push_back(path.size());
    SearchListedDirectory(rooted, walk, path.view(), DirectoryText::FullPath,
                          search_root.c_str());
    walk.DoneWithEntries();
  }
}

}  // namespace ferrit
