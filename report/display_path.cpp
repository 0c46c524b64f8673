#include "report/display_path.h"

#include "path/relative_path.h"

namespace ferrit {

std::string_view ComposeDisplayPath(const FindEntry& entry, PathDisplayMode mode,
                                    const char* search_root,
                                    const char* current_directory, PathBuffer& room) {
  switch (mode) {
    case NameOnly:
      return entry.find_data.name;
    case RelativeToRoot:
      RelativePath(entry.path.view(), search_root, room.text());
      return room.view();
    case RelativeToCurrentDirectory:
      RelativePath(entry.path.view(), current_directory, room.text());
      return room.view();
    case FullPath:
    default:
      return entry.path.view();
  }
}

}  // namespace ferrit
