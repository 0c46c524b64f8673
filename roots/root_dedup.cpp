#include "roots/root_dedup.h"

#include "path/full_path.h"
#include "path/path_compare.h"

namespace ferrit {

bool SameRootDirectory(const char* a, const char* b) {
  PathBuffer full_a;
  PathBuffer full_b;
  if (!ResolveFullPath(a, full_a) || !ResolveFullPath(b, full_b)) return false;
  if (!EnsureTrailingSeparator(full_a) || !EnsureTrailingSeparator(full_b))
    return false;
  return SamePathText(full_a.view(), full_b.view());
}

void RemoveDuplicateRoots(RootList& roots) {
  for (std::size_t i = 0; i < roots.size(); ++i) {
    for (std::size_t j = i + 1; j < roots.size();) {
      if (SameRootDirectory(roots[i].c_str(), roots[j].c_str()))
        roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(j));
      else
        ++j;
    }
  }
}

void PrintRootList(const RootList& roots, Output& output) {
  output.WriteLine("Search roots:\n", {}, {});
  for (const std::string& root : roots) output.WriteLine(" ", root, "\n");
}

}  // namespace ferrit
