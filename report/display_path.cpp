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
      RelativePath(entry.path.c_str(), search_root, shown.data(),
                   PathBuffer::kCapacity);
      shown.SetLengthFromText();
      return;
    case RelativeToCurrentDirectory:
      RelativePath(entry.path.c_str(), current_directory,
                   shown.data(), PathBuffer::kCapacity);
      shown.SetLengthFromText();
      return;
    case FullPath:
    default:
      shown = entry.path;
      return;
  }
}

}  // namespace ferrit
