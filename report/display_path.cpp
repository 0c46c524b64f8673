#include "report/display_path.h"

#include "cli/run_current_directory.h"
#include "report/relative_path.h"

namespace ferrit {

void ComposeDisplayPath(const FindEntry& entry, PathDisplayMode mode,
                        const char* search_root, PathBuffer& shown) {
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
      RelativePath(entry.path.c_str(), RunCurrentDirectory.c_str(),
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
