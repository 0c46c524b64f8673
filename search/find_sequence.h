// The wanted entries of one directory that match one pattern, each with its
// full path.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "search/entry_sink.h"
#include "search/find_enumeration.h"

namespace ferrit {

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
               std::string_view pattern, platform::EntryKinds kinds,
               platform::FindOptions options = {});

  // Moves to the next wanted entry whose full path fits; false at the end.
  bool Next();
  const FindEntry& entry() const { return entry_; }

 private:
  bool Wanted(const platform::FindRecord& record) const;

  const platform::Directory& directory_;
  const platform::Listing& listing_;
  std::string_view pattern_;
  PathBuffer search_path_;
  PathBuffer entry_directory_;
  platform::FindOptions options_;
  FindEnumeration enumeration_;
  FindEntry entry_;
  bool started_ = false;
  // False when a path did not fit its buffer: the sequence is then empty.
  bool usable_ = false;
};

}  // namespace ferrit
