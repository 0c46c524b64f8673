/*
 * Compares lengths first, then bytes, folding ASCII case only where the style ignores it.
 */
#include "path/path_compare.h"

namespace ferrit {

bool SamePathText(std::string_view a, std::string_view b,
                  platform::PathStyle style) {
  if (a.size() != b.size()) return false;
  if (!platform::PathsIgnoreCase(style)) return a == b;
  // Equal lengths keep b[i] in range.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  return true;
}

}  // namespace ferrit
