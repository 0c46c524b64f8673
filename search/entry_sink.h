// What the search hands on: each wanted entry with its full path, to a sink
// that the caller supplies (the run's reporter, or a test's recorder).
#pragma once

#include "path/path_buffer.h"
#include "platform/platform.h"
#include "walk/held_versions.h"

namespace ferrit::walk {
class TreeWalk;
}

namespace ferrit {

// One step of a walk: the entry's record, its full path, and the open
// directory that holds it, from which the entry's file is read (null for a
// directory named by its own path).
struct FindEntry {
  platform::FindRecord find_data;
  PathBuffer path;
  const platform::Directory* directory = nullptr;
  // The version texts read ahead with the entry's directory, looked up by
  // the record's held index; null, or none for the record: read the file.
  const walk::HeldVersions* versions = nullptr;
  // The walk that holds the directory open, and descriptors besides: where
  // a file of the entry cannot be opened for want of descriptors, it can
  // give some back. Null: nothing to give back.
  walk::TreeWalk* walk = nullptr;
};

class EntrySink {
 public:
  virtual ~EntrySink() = default;
  // One wanted entry, found below `search_root` (a full path). May throw to
  // end the whole search: every open enumeration is closed on the way out.
  virtual void Report(const FindEntry& entry, const char* search_root) = 0;
};

}  // namespace ferrit
