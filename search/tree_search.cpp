#include "search/tree_search.h"

#include "path/full_path.h"
#include "platform/platform.h"
#include "search/directory_search.h"
#include "search/find_enumeration.h"

namespace ferrit {
namespace {

// One directory of the current path. Its path is the first `path_length`
// characters of the walk's path; its identity is read only when a link has
// to be checked against it.
struct Level {
  Level(Level* parent_level, std::size_t length)
      : parent(parent_level), path_length(length) {}
  Level* parent;
  std::size_t path_length;
  bool identity_known = false;
  bool identity_missing = false;
  platform::DirectoryIdentity identity;
};

// What all levels of one tree share. The path of the current directory is
// one buffer that grows by a name on the way down and shrinks on the way
// back, so a level costs a few words of stack whatever the path capacity:
// trees as deep as the longest path are walked on an ordinary stack.
struct TreeWalk {
  const SearchRequest& request;
  PathBuffer path;
  platform::FindRecord record;
};

// Links may lead back up the tree; such a directory is not entered again,
// so a loop ends at once instead of at the path limit.
bool IsOnCurrentPath(TreeWalk& walk, Level* level,
                     const platform::DirectoryIdentity& identity) {
  char* text = walk.path.data();
  for (; level != nullptr; level = level->parent) {
    if (!level->identity_known && !level->identity_missing) {
      char saved = text[level->path_length];
      text[level->path_length] = '\0';
      level->identity_known =
          platform::GetDirectoryIdentity(text, level->identity);
      level->identity_missing = !level->identity_known;
      text[level->path_length] = saved;
    }
    if (level->identity_known && level->identity == identity) return true;
  }
  return false;
}

// Walks the subdirectories of the directory whose enumeration is open.
void DescendFrom(TreeWalk& walk, Level& level, FindEnumeration descent);

// The descent wants the subdirectories only, and is the last pass over its
// directory.
constexpr platform::FindOptions kDescentOptions{
    platform::FindDetail::NameAndKind, platform::kDirectoryEntries,
    platform::FindFollowUp::None, platform::FindMatch::Pattern, true};

// Appends the descent's pattern to the walk's path; false, with the path
// unchanged, when it does not fit.
bool AppendDescentPattern(PathBuffer& path) {
  std::size_t length = path.size();
  if (EnsureTrailingSeparator(path) && path.Append(kDefaultSearchSpec))
    return true;
  path.Truncate(length);
  return false;
}

void SearchLevel(TreeWalk& walk, Level& level) {
  // Whether the descent follows is settled first: only then may the
  // pattern passes leave their listing to it.
  std::size_t length = walk.path.size();
  bool descend = AppendDescentPattern(walk.path);
  walk.path.Truncate(length);
  SearchDirectory(walk.request, walk.path.c_str(),
                  descend ? platform::FindFollowUp::SameDirectory
                          : platform::FindFollowUp::None);
  if (!descend) return;
  AppendDescentPattern(walk.path);
  FindEnumeration descent(walk.path.c_str(), walk.record, kDescentOptions);
  walk.path.Truncate(length);
  DescendFrom(walk, level, std::move(descent));
}

void DescendFrom(TreeWalk& walk, Level& level, FindEnumeration descent) {
  if (!descent) return;
  std::size_t length = walk.path.size();
  do {
    const platform::FindRecord& record = walk.record;
    if ((record.attributes & platform::kAttributeDirectory) == 0 ||
        platform::IsDotsName(record.name))
      continue;
    // A subdirectory whose path would not fit is skipped, never cut.
    if (EnsureTrailingSeparator(walk.path) && walk.path.Append(record.name)) {
      // A link is entered only where the platform descends links, never
      // into a directory of the current path, and never when where it
      // leads cannot be told.
      bool enter = true;
      if (record.attributes & platform::kAttributeReparsePoint) {
        platform::DirectoryIdentity identity;
        enter = platform::kDescendsDirectoryLinks &&
                platform::GetDirectoryIdentity(walk.path.c_str(), identity) &&
                !IsOnCurrentPath(walk, &level, identity);
      }
      if (enter) {
        Level child(&level, walk.path.size());
        SearchLevel(walk, child);
      }
    }
    walk.path.Truncate(length);
  } while (descent.Next(walk.record));
}

// The search path of the top's descent, and the full path of the top into
// `walk_path`; false when either does not fit.
bool PrepareTopDescent(const char* directory, PathBuffer& search_path,
                       PathBuffer& walk_path) {
  if (!search_path.Assign(StripEnclosingQuotes(directory)) ||
      !AppendDescentPattern(search_path))
    return false;
  return ResolveEnclosingDirectory(search_path.c_str(), walk_path);
}

}  // namespace

void SearchTree(const SearchRequest& request, const char* directory) {
  PathBuffer search_root;
  if (!ResolveFullPath(directory, search_root)) return;
  SearchRequest rooted = request;
  rooted.search_root = search_root.c_str();

  // The top is listed through the text that names it; every level below
  // through its full path, which the platform opens from its parent's.
  TreeWalk walk{rooted, PathBuffer(), platform::FindRecord()};
  PathBuffer search_path;
  bool descend = PrepareTopDescent(directory, search_path, walk.path);
  SearchDirectory(rooted, directory,
                  descend ? platform::FindFollowUp::SameDirectory
                          : platform::FindFollowUp::None);
  if (!descend) return;

  Level top(nullptr, walk.path.size());
  DescendFrom(walk, top,
              FindEnumeration(search_path.c_str(), walk.record, kDescentOptions));
}

}  // namespace ferrit
