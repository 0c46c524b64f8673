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
  // Nothing is opened until the first call of Next. `kinds` are the kinds
  // of entry wanted (none means all); `options` say whether the records'
  // times, sizes and full attributes will be read and what the caller does
  // next.
  FindSequence(std::string_view directory, std::string_view pattern,
               platform::EntryKinds kinds, platform::FindOptions options = {});

  // Moves to the next wanted entry whose full path fits; false at the end.
  bool Next();
  const FindEntry& entry() const { return entry_; }

 private:
  bool Wanted(const platform::FindRecord& record) const;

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
