#include "roots/root_dedup.h"

#include "search/path_buffer.h"

namespace ferrit {

namespace {
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
}  // namespace

bool SamePathText(std::string_view a, std::string_view b,
                  platform::PathStyle style) {
  if (a.size() != b.size()) return false;
  if (!platform::PathsIgnoreCase(style)) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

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

void PrintRootList(const RootList& roots, std::FILE* stream) {
  std::fputs("Search roots:\n", stream);
  for (const std::string& root : roots) std::fprintf(stream, " %s\n", root.c_str());
}

}  // namespace ferrit
