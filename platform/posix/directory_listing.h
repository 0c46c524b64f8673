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
//
// A listing of n entries costs time in proportion to n (the sort aside) and
// memory close to its names plus 24 bytes an entry, however large the
// directory: its arrays grow geometrically (ListingArray), so no entry is
// copied more than a few times.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ferrit::platform::posix {

inline constexpr std::size_t kDescriptorBudget = 48;

// A growing array of plain records in one block from malloc: a listing's
// names or its entries. Its room at least doubles each time it grows, so
// filling it with n records moves each record a bounded number of times.
// It grows with realloc rather than as a std::vector does, because for a
// large block the C library can move the pages instead of copying them
// (glibc uses mremap): the old and the new room are then never both in
// memory, and a huge directory's listing needs little more than its size.
template <typename T>
class ListingArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  ListingArray() = default;
  ~ListingArray() { std::free(data_); }
  ListingArray(const ListingArray&) = delete;
  ListingArray& operator=(const ListingArray&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t index) { return data_[index]; }
  const T& operator[](std::size_t index) const { return data_[index]; }

  // Room for `more` records after the last, growing geometrically (from
  // 1 KiB) when there is not enough.
  void Reserve(std::size_t more) {
    if (capacity_ - size_ >= more) return;
    constexpr std::size_t kFloor = 1024 / sizeof(T);
    Resize(std::max({capacity_ * 2, size_ + more, kFloor}));
  }

  // Room for exactly `more` records after the last, for an array whose
  // final size is known.
  void ReserveExactly(std::size_t more) {
    if (capacity_ - size_ >= more) return;
    Resize(size_ + more);
  }

  // The next `count` records, uninitialized; their room must be reserved.
  T* Extend(std::size_t count) {
    T* at = data_ + size_;
    size_ += count;
    return at;
  }

  void clear() { size_ = 0; }

  // Gives the room back.
  void Free() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  void swap(ListingArray& other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void Resize(std::size_t room) {
    void* moved = std::realloc(data_, room * sizeof(T));
    if (moved == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(moved);
    capacity_ = room;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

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
  // The inodes that the listing's own "." and ".." records carry (0: none).
  std::uint64_t dot_inode = 0;
  std::uint64_t dot_dot_inode = 0;
  ListingArray<char> names;  // the names, each ending in a zero byte
  ListingArray<ListingEntry> entries;  // sorted by the bytes of the names
  unsigned references = 0;
  bool read_ahead = false;  // read by a worker: its subdirectories are known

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

// The walk enters the subdirectories of this listing, in their order (the
// descent): they are read ahead of it on worker threads, where the machine
// has them (read_ahead.h). Reading ahead ends, and every descriptor it holds
// is closed, when the search gives back its last listing.
void EnterSubdirectories(const Listing& listing);

// The number of workers reading ahead (0 before the first descent and
// where the walk stays on its own thread).
unsigned ReadAheadWorkersRunning();

// Gives up a reference. With `keep` the listing stays for the next request
// of the same directory; whatever was kept before is dropped.
void ReleaseListing(Listing* listing, bool keep);

// stat (following links or not) of an entry of the listing's directory:
// relative to the open directory when the listing holds it. Returns 0 or
// the errno value of the failure.
int StatListingEntry(const Listing& listing, const char* name,
                     bool follow_links, struct stat& info);

}  // namespace ferrit::platform::posix
