#include "search/find_sequence.h"

#include "path/full_path.h"

namespace ferrit {

platform::EntryKinds WantedKinds(platform::EntryKinds kinds) {
  kinds &= platform::kAllEntries;
  return kinds != 0 ? kinds : platform::kAllEntries;
}

FindSequence::FindSequence(const platform::Directory& directory,
                           const platform::Listing& listing, std::string_view text,
                           DirectoryText form, std::string_view pattern,
                           platform::EntryKinds kinds, platform::FindOptions options,
                           const walk::HeldVersions* versions, walk::TreeWalk* walk)
    : directory_(directory), listing_(listing), pattern_(pattern), options_(options) {
  options_.kinds = WantedKinds(kinds);
  PathBuffer& entries = entry_.path;  // first the entries' directory
  if (pattern == ".") {
    // The search then names the directory itself, by its own path, and its
    // entry lies in the directory above.
    search_path_.Assign(text);
    RemoveTrailingSeparator(search_path_);
    options_.match = platform::FindMatch::Name;
    pattern_ = search_path_.view();
    if (form == DirectoryText::FullPath) {
      std::size_t separator = search_path_.view().rfind(kPathSeparator);
      usable_ = separator != std::string_view::npos;
      if (usable_) entries.Assign(search_path_.view().substr(0, separator + 1));
    } else {
      usable_ = ResolveEnclosingDirectory(search_path_.c_str(), entries);
    }
  } else {
    entry_.directory = &directory_;
    entry_.versions = versions;
    entry_.walk = walk;
    if (form == DirectoryText::FullPath) {
      entries.Assign(text);
      usable_ = !entries.empty();
    } else {
      PathBuffer search_path(text);
      EnsureTrailingSeparator(search_path);
      search_path.Append(pattern);
      usable_ = ResolveEnclosingDirectory(search_path.c_str(), entries);
    }
  }
  EnsureTrailingSeparator(entries);
  directory_length_ = entries.size();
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
    // started_ is already set, so a further call asks the empty enumeration and again gets false.
    if (!usable_) return false;
    enumeration_ = FindEnumeration(directory_, listing_, pattern_, entry_.find_data,
                                   options_);
    have_record = static_cast<bool>(enumeration_);
  } else {
    have_record = enumeration_.Next(entry_.find_data);
  }
  for (; have_record; have_record = enumeration_.Next(entry_.find_data)) {
    if (!Wanted(entry_.find_data)) continue;
    // Cuts off the previous entry's name, which would otherwise stay in front of the new one.
    entry_.path.Truncate(directory_length_);
    entry_.path.Append(entry_.find_data.name);
    return true;
  }
  return false;
}

}  // namespace ferrit
