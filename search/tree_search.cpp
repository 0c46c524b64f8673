#include "search/tree_search.h"

#include <vector>

#include "path/full_path.h"
#include "search/directory_search.h"
#include "walk/synchronous_reader.h"
#include "walk/tree_walk.h"

namespace ferrit {
namespace {

// Whether the descent's pattern still fits after `path`: a directory whose
// path leaves no room for it has no subdirectory whose path fits.
bool RoomToDescend(PathBuffer& path) {
  std::size_t length = path.size();
  bool fits = EnsureTrailingSeparator(path) && path.Append(kDefaultSearchSpec);
  path.Truncate(length);
  return fits;
}

// The full path of the top, ending in a separator, into `path`; false when
// it does not fit with the descent's pattern.
bool PrepareTopPath(std::string_view text, PathBuffer& path) {
  PathBuffer search_path;
  if (!search_path.Assign(text) || !EnsureTrailingSeparator(search_path) ||
      !search_path.Append(kDefaultSearchSpec))
    return false;
  return ResolveEnclosingDirectory(search_path.c_str(), path) && RoomToDescend(path);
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
  // words of heap, however deep the tree.
  std::string_view text = StripEnclosingQuotes(directory);
  PathBuffer path;
  bool descend = PrepareTopPath(text, path);
  walk::SynchronousReader alone;
  walk::TreeWalk walk(request.reader != nullptr ? *request.reader : alone,
                      walk::DefaultWalkSettings());
  walk.Start(text, descend);
  SearchListedDirectory(rooted, walk, text, search_root.c_str());
  if (!descend) return;
  walk.DoneWithEntries();

  struct Level {
    std::size_t length;  // of the path, to this level's directory
    bool descend;        // its subdirectories' paths may fit
  };
  std::vector<Level> levels{{path.size(), true}};
  while (!levels.empty()) {
    const char* name = walk.NextSubdirectory();
    if (name == nullptr) {
      walk.Leave();
      levels.pop_back();
      continue;
    }
    if (!levels.back().descend) continue;
    path.Truncate(levels.back().length);
    // A subdirectory whose path would not fit is skipped, never cut.
    if (!EnsureTrailingSeparator(path) || !path.Append(name)) continue;
    if (!walk.Enter()) {
      if (walk.Unopened())
        SearchUnopenedDirectory(rooted, walk, name, path.view(), search_root.c_str());
      continue;
    }
    levels.push_back({path.size(), RoomToDescend(path)});
    SearchListedDirectory(rooted, walk, path.view(), search_root.c_str());
    walk.DoneWithEntries();
  }
}

}  // namespace ferrit
