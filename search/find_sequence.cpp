#include "search/find_sequence.h"

#include "path/full_path.h"

namespace ferrit {

FindSequence::FindSequence(const platform::Directory& directory,
                           const platform::Listing& listing, std::string_view text,
                           std::string_view pattern, platform::EntryKinds kinds,
                           platform::FindOptions options)
    : directory_(directory), listing_(listing), pattern_(pattern), options_(options) {
  options_.kinds = (kinds & platform::kAllEntries) != 0
                       ? (kinds & platform::kAllEntries)
                       : platform::kAllEntries;
  if (!search_path_.Assign(text)) return;
  if (pattern == ".") {
    // The search then names the directory itself, by its own path.
    RemoveTrailingSeparator(search_path_);
    options_.match = platform::FindMatch::Name;
    pattern_ = search_path_.view();
  } else if (!EnsureTrailingSeparator(search_path_) ||
             !search_path_.Append(pattern)) {
    return;
  }
  usable_ = ResolveEnclosingDirectory(search_path_.c_str(), entry_directory_);
}

bool FindSequence::Wanted(const platform::FindRecord& record) const {
  if ((record.attributes & platform::kAttributeDirectory) == 0)
    return (options_.kinds & platform::kFileEntries) != 0;
  return !platform::IsDotsName(record.name) &&
         (options_.kinds & platform::kDirectoryEntries) != 0;
}

bool FindSequence::Next() {
  bool have_record;
  if (!started_) {
    started_ = true;
    if (!usable_) return false;
    enumeration_ = FindEnumeration(directory_, listing_, pattern_, entry_.find_data,
                                   options_);
    have_record = static_cast<bool>(enumeration_);
  } else {
    have_record = enumeration_.Next(entry_.find_data);
  }
  for (; have_record; have_record = enumeration_.Next(entry_.find_data)) {
    if (!Wanted(entry_.find_data)) continue;
    // An entry whose full path would not fit is skipped, never cut.
    entry_.path = entry_directory_;
    if (EnsureTrailingSeparator(entry_.path) &&
        entry_.path.Append(entry_.find_data.name))
      return true;
  }
  return false;
}

}  // namespace ferrit
