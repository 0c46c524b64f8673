// The subdirectories of one directory that a descent may enter, in listing
// order, their names in one block: a list that is cleared and filled again
// allocates nothing once it has grown to the size of the directories it
// holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ferrit::walk {

struct Subdirectory {
  std::uint32_t name_offset = 0;
  std::uint32_t name_length = 0;
  // What the listing says of it: the index of the identity it must have
  // (POSIX: its inode; the device is the parent's), and whether it is a
  // linked directory (Windows).
  std::uint64_t listed_index = 0;
  bool link = false;
};

class SubdirectoryList {
 public:
  // The entries of `listing` that a descent may enter.
  void Fill(const platform::Listing& listing) {
    clear();
    for (const platform::ListedEntry& entry : listing) {
      if (!platform::MayBeSubdirectory(entry.type)) continue;
      const char* name = listing.NameOf(entry);
      if (platform::IsDotsName(name)) continue;
      entries_.push_back({static_cast<std::uint32_t>(names_.size()),
                          entry.name_length, entry.index,
                          entry.type == platform::ListedType::LinkedDirectory});
      names_.append(name, entry.name_length);
      names_.push_back('\0');  // each name ended, to be opened as it is
    }
  }
  // For tests and fakes.
  void Add(std::string_view name, std::uint64_t listed_index = 0, bool link = false) {
    entries_.push_back({static_cast<std::uint32_t>(names_.size()),
                        static_cast<std::uint32_t>(name.size()), listed_index, link});
    names_.append(name);
    names_.push_back('\0');
  }

  void clear() {
    names_.clear();
    entries_.clear();
  }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const Subdirectory& operator[](std::size_t at) const { return entries_[at]; }
  const char* NameOf(const Subdirectory& entry) const {
    return names_.c_str() + entry.name_offset;
  }
  std::size_t bytes() const {
    return names_.capacity() + entries_.capacity() * sizeof(Subdirectory);
  }
  // Room beyond the given, given back.
  void Trim(std::size_t name_bytes, std::size_t entries) {
    if (names_.capacity() > name_bytes) std::string().swap(names_);
    if (entries_.capacity() > entries) std::vector<Subdirectory>().swap(entries_);
  }

 private:
  std::string names_;
  std::vector<Subdirectory> entries_;
};

}  // namespace ferrit::walk
