#include "roots/root_dedup.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "path/full_path.h"
#include "path/path_compare.h"

namespace ferrit {

namespace {

// The text by which two roots compare: the full path with one trailing
// separator, its letters folded where names ignore case. False when the
// full path cannot be formed.
bool RootKey(const char* root, std::string& key) {
  PathBuffer full;
  if (!ResolveFullPath(root, full)) return false;
  EnsureTrailingSeparator(full);
  key.assign(full.view());
  if (platform::PathsIgnoreCase(platform::kNativeStyle))
    for (char& c : key) c = FoldAsciiCase(c);
  return true;
}

}  // namespace

bool SameRootDirectory(const char* a, const char* b) {
  std::string key_a;
  std::string key_b;
  return RootKey(a, key_a) && RootKey(b, key_b) && key_a == key_b;
}

void RemoveDuplicateRoots(RootList& roots) {
  // Each root is resolved once; a set of the keys seen so far finds the
  // later ones, so long lists (a whole argument of roots) cost linear time.
  std::unordered_set<std::string> seen;
  seen.reserve(roots.size());
  std::string key;
  auto kept = std::remove_if(roots.begin(), roots.end(), [&](const std::string& root) {
    return RootKey(root.c_str(), key) && !seen.insert(key).second;
  });
  roots.erase(kept, roots.end());
}

void PrintRootList(const RootList& roots, Output& output) {
  output.WriteLine("Search roots:\n", {}, {});
  for (const std::string& root : roots) output.WriteLine(" ", root, "\n");
}

}  // namespace ferrit
