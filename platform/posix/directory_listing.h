// Whole-directory listings for the POSIX enumeration, shared by the passes
// over one directory.
//
// A search passes over each directory once per pattern and once more for
// the descent. The listing is read once (one open, a few getdents calls),
// sorted by bytes once, and kept for the next pass when the caller says one
// follows; a request for any other directory drops it. Listings are counted
// references: the descent holds its directory's listing while it walks the
// subtree, so the listings alive are those of the current path plus the one
// kept, and memory grows with depth and directory size, never with the
// tree.
//
// A listing also keeps its directory open while it lives, so that its
// subdirectories are opened relative to it instead of through the whole
// path again. Only the first kDescriptorBudget listings do: trees deeper
// than that are opened by the rest of their path below the deepest one
// kept, and no run holds a descriptor per level.
//
// A directory whose parent is listed is a step of a walk: it is opened
// without following a link, and entered only when what was opened is what
// the parent's listing named (device and inode), so a tree that changes
// during the walk never leads it elsewhere. A directory with no listed
// parent is a root: opened through the text that names it, links followed.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrit::platform::posix {

inline constexpr std::size_t kDescriptorBudget = 48;

struct ListingEntry {
  std::uint64_t sort_key;  // the name's first 8 bytes, big-endian
  std::uint64_t inode;     // d_ino: at a mount point, the covered directory's
  std::uint32_t name_offset;
  std::uint16_t name_length;
  unsigned char type;  // d_type: DT_DIR, DT_REG, DT_LNK, DT_UNKNOWN, ...
};

struct Listing {
  std::string directory;  // as the caller named it: the key of the cache
  std::string path;       // its full path, by which its subdirectories name it
  int descriptor = -1;    // the open directory, or -1
  std::uint64_t device = 0;  // identity of the directory that was read
  std::uint64_t inode = 0;
  std::vector<char> names;  // the names, each ending in a zero byte
  std::vector<ListingEntry> entries;  // sorted by the bytes of the names
  unsigned references = 0;

  const char* NameOf(const ListingEntry& entry) const {
    return names.data() + entry.name_offset;
  }
};

// Whether an entry of this d_type may be a directory: a directory, a link
// (which may lead to one) or an entry whose type the file system left open.
inline bool MayBeDirectory(unsigned char type) {
  return type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN;
}

// Leaves in a listing that only one pass still holds the entries that may
// be directories, so that the descent, which holds its listing while the
// whole subtree is walked, keeps the names of the subdirectories only.
void KeepOnlyDirectories(Listing& listing);

// The listing of `directory` (the text before the pattern), with one
// reference for the caller; null when the directory cannot be read.
Listing* AcquireListing(std::string_view directory);

// Gives up a reference. With `keep` the listing stays for the next request
// of the same directory; whatever was kept before is dropped.
void ReleaseListing(Listing* listing, bool keep);

// stat (following links or not) of an entry of the listing's directory:
// relative to the open directory when the listing holds it. Returns 0 or
// the errno value of the failure.
int StatListingEntry(const Listing& listing, const char* name,
                     bool follow_links, struct stat& info);

}  // namespace ferrit::platform::posix
