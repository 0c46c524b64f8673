// What reading one directory gives: its entries as the system lists them,
// before any of them is examined, in the layer's order (sorted by bytes on
// POSIX, as the system returns them on Windows). On Windows a listing read
// ahead of the walk also holds the enumerations the walk will make of the
// directory, record by record.
//
// A listing of n entries costs memory close to its names plus 24 bytes an
// entry, however large the directory: its arrays grow geometrically
// (ListingArray), so no entry is copied more than a few times.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ferrit::platform {

// A growing array of plain records in one block from malloc. Its room at
// least doubles each time it grows, so filling it with n records moves each
// record a bounded number of times. It grows with realloc rather than as a
// std::vector does, because for a large block the C library can move the
// pages instead of copying them (glibc uses mremap): the old and the new
// room are then never both in memory, and a huge directory's listing needs
// little more than its size.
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

// The kind of an entry as the listing tells it, before it is examined.
enum class ListedType : std::uint8_t {
  Unknown,  // the file system left it open: anything, a directory too
  File,
  Directory,
  Link,             // POSIX: a symbolic link, to anything
  LinkedDirectory,  // Windows: a directory that is a junction or a link
  Device,
  Other,  // a FIFO, a socket
};

struct ListedEntry {
  // POSIX: the name's first 8 bytes, big-endian, for the sort.
  std::uint64_t sort_key = 0;
  // POSIX: the inode the directory records for the name (at a mount point,
  // the covered directory's); Windows: 0.
  std::uint64_t index = 0;
  std::uint32_t name_offset = 0;
  std::uint16_t name_length = 0;
  ListedType type = ListedType::Unknown;
  // Names the record's last byte: the sort then moves it as three whole
  // words, where a gap made the compiler move the 23 bytes as two
  // overlapping parts through the stack, stalling the loads behind.
  std::uint8_t unused = 0;
};

// Windows: one record of an enumeration read ahead, as the system gave it;
// its name is among the listing's names.
struct HeldRecord {
  std::uint64_t last_write_time = 0;
  std::uint64_t size = 0;
  std::uint32_t attributes = 0;
  std::uint32_t name_offset = 0;
};

// POSIX: what a reader ahead of the walk found of an entry that a pattern
// of the walk will hand out with its details, so that the walk writes its
// line without a stat of its own. Held beside the entry of the same index.
struct HeldDetail {
  enum State : std::uint8_t {
    None,       // not examined ahead: the walk describes the entry itself
    Described,  // the fields below are the entry's
    Gone,       // it had vanished when it was examined
  };
  std::uint64_t last_write_time = 0;
  std::uint64_t size = 0;
  std::uint32_t attributes = 0;
  State state = None;
  bool examined = true;
};

// Windows: one enumeration read ahead: the pattern it was made with (among
// the listing's names), whether it asked for directories only, and its
// records.
struct HeldEnumeration {
  std::uint32_t pattern_offset = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint16_t pattern_length = 0;
  bool directories_only = false;
};

// Where the details of a listing's entries are still being examined in
// parts on other threads while the walk hands its entries out: the walk
// waits for the part of an entry before it hands that entry out
// (Listing::AwaitHeld). Returns the first index whose part is not done yet
// (SIZE_MAX: every part is).
class HeldWait {
 public:
  virtual std::size_t WaitUntilHeld(std::size_t index) = 0;

 protected:
  ~HeldWait() = default;
};

class Listing {
 public:
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  std::size_t size() const { return entries_.size(); }
  const ListedEntry& operator[](std::size_t at) const { return entries_[at]; }
  const ListedEntry* begin() const { return entries_.begin(); }
  const ListedEntry* end() const { return entries_.end(); }
  // Each name ends in a zero byte.
  const char* NameOf(const ListedEntry& entry) const {
    return names_.data() + entry.name_offset;
  }
  std::string_view ViewOf(const ListedEntry& entry) const {
    return {NameOf(entry), entry.name_length};
  }

  // Memory held, for the budget of listings read ahead.
  std::size_t bytes() const {
    return names_.capacity() + entries_.capacity() * sizeof(ListedEntry) +
           held_records_.capacity() * sizeof(HeldRecord) +
           held_details_.capacity() * sizeof(HeldDetail) +
           held_enumerations_.capacity() * sizeof(HeldEnumeration);
  }

  // Empties the listing; it keeps at most the given room for reuse.
  void Clear(std::size_t keep_name_bytes = 4096, std::size_t keep_entries = 256) {
    if (names_.capacity() > keep_name_bytes ||
        entries_.capacity() > keep_entries ||
        held_records_.capacity() > keep_entries ||
        held_details_.capacity() > keep_entries) {
      names_.Free();
      entries_.Free();
      held_records_.Free();
      held_enumerations_.Free();
      held_details_.Free();
    }
    names_.clear();
    entries_.clear();
    held_records_.clear();
    held_enumerations_.clear();
    held_details_.clear();
    ExpectHeld(nullptr, 0);
  }

  // The walk's, before it hands out the entry at `at` with what is held of
  // it: returns once that is all there.
  void AwaitHeld(std::size_t at) const {
    if (at >= held_ready_) held_ready_ = held_wait_->WaitUntilHeld(at);
  }
  // Entries from `ready` on are still being examined; `wait` waits for them.
  void ExpectHeld(HeldWait* wait, std::size_t ready) {
    held_wait_ = wait;
    held_ready_ = wait != nullptr ? ready : SIZE_MAX;
  }

  // The detail held for the entry at `at`; null when none was gathered.
  const HeldDetail* HeldDetailOf(std::size_t at) const {
    if (held_details_.empty() || held_details_[at].state == HeldDetail::None)
      return nullptr;
    return &held_details_[at];
  }

  // For the layer's bodies, which fill it.
  ListingArray<char>& names() { return names_; }
  ListingArray<ListedEntry>& entries() { return entries_; }
  ListingArray<HeldRecord>& held_records() { return held_records_; }
  ListingArray<HeldEnumeration>& held_enumerations() { return held_enumerations_; }
  // Empty, or one record for each entry.
  ListingArray<HeldDetail>& held_details() { return held_details_; }
  const ListingArray<char>& names() const { return names_; }
  const ListingArray<HeldDetail>& held_details() const { return held_details_; }
  const ListingArray<HeldRecord>& held_records() const { return held_records_; }
  const ListingArray<HeldEnumeration>& held_enumerations() const {
    return held_enumerations_;
  }

 private:
  ListingArray<char> names_;
  ListingArray<ListedEntry> entries_;
  ListingArray<HeldRecord> held_records_;
  ListingArray<HeldEnumeration> held_enumerations_;
  ListingArray<HeldDetail> held_details_;
  HeldWait* held_wait_ = nullptr;
  mutable std::size_t held_ready_ = SIZE_MAX;
};

}  // namespace ferrit::platform
