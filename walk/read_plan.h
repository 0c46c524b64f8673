// What a reader ahead of the walk prepares of each directory besides its
// listing: the enumerations the search will make of it, and the version
// column of the files they will show.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace ferrit::walk {

struct ReadPlan {
  platform::EnumerationPlan enumerations;
  // The search's lines show each file's version: a reader reads them for
  // the records it holds (held_versions.h).
  bool version_column = false;
  // What opens those files, where the version layer reads them itself
  // (null: each is read with an opener of its own).
  std::shared_ptr<const platform::FileOpener> files;
};

}  // namespace ferrit::walk
