/*
 * Picks the text shown for a match: the name or full path as stored, or a path that RelativePath
 * works out from the base the mode selects.
 */
#include "report/display_path.h"

#include "path/relative_path.h"

namespace ferrit {

void ComposeDisplayPath(const FindEntry& entry, PathDisplayMode mode,
                        const char* search_root, const char* current_directory,
                        PathBuffer& shown) {
  switch (mode) {
    case NameOnly:
      shown.Assign(entry.find_data.name);
      return;
    case RelativeToRoot:
      RelativePath(entry.path.view(), search_root, shown.text());
      return;
    case RelativeToCurrentDirectory:
      RelativePath(entry.path.view(), current_directory, shown.text());
      return;
    // An unknown mode also shows the full path.
    case FullPath:
    default:
      shown.Assign(entry.path.view());
      return;
  }
}

}  // namespace ferrit
