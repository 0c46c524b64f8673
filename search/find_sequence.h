// The wanted entries of one directory that match one pattern, each with its
// full path.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"
#include "search/entry_sink.h"
#include "search/find_enumeration.h"

namespace ferrit {

// How a directory's text is written: as a root's text was given, which is
// resolved against the current directory; or as the full path the walk
// built below a root (no "." or "..", no repeated separator), which is taken
// as it is: resolving it again would cost time in proportion to its length
// for every directory of a deep tree.
enum class DirectoryText {
  AsGiven,
  FullPath
};

// The kinds an enumeration yields: those of `kinds`, or every kind when it
// names none.
platform::EntryKinds WantedKinds(platform::EntryKinds kinds);

class FindSequence {
 public:
  // The entries of the open `directory`, read into `listing`, that match
  // `pattern`; `text` is the directory's text (before a pattern), from which
  // the entries' full paths are made. Nothing is enumerated until the first
  // call of Next. `kinds` are the kinds of entry wanted (none means all);
  // `options` say whether the records' times, sizes and full attributes
  // will be read.
  FindSequence(const platform::Directory& directory,
               const platform::Listing& listing, std::string_view text,
               DirectoryText form, std::string_view pattern,
               platform::EntryKinds kinds, platform::FindOptions options = {},
               const walk::HeldVersions* versions = nullptr, walk::TreeWalk* walk = nullptr);

  // Moves to the next wanted entry; false at the end.
  bool Next();
  const FindEntry& entry() const { return entry_; }

 private:
  bool Wanted(const platform::FindRecord& record) const;

  const platform::Directory& directory_;
  const platform::Listing& listing_;
  std::string_view pattern_;
  PathBuffer search_path_;  // the directory's own, for the pattern "."
  platform::FindOptions options_;
  FindEnumeration enumeration_;
  // Its path begins with the full path of the entries' directory, ending in
  // a separator, of this length: only the name after it changes.
  FindEntry entry_;
  std::size_t directory_length_ = 0;
  bool started_ = false;
  // False when the directory's full path could not be made: the sequence
  // is then empty.
  bool usable_ = false;
};

}  // namespace ferrit
