// Reading a directory's listing on POSIX: straight from the kernel in large
// blocks, sorted by the bytes of the names so that runs are repeatable.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/directory_access.h"
#include "platform/posix/held_details.h"

namespace ferrit::platform {
namespace {

// Offsets of names must fit an entry: a listing takes no more names than
// this, and the last ones added (one block of at most 64 KiB) still fit.
constexpr std::size_t kMaxNameBytes = UINT32_MAX - 64 * 1024;

// Room a read must leave for the longest record to have fit: its fixed
// part, a name of 255 bytes and its zero byte, aligned to 8.
constexpr std::size_t kLongestDirectoryRecord = 280;

ListedType TypeOf(unsigned char d_type) {
  switch (d_type) {
    case DT_REG: return ListedType::File;
    case DT_DIR: return ListedType::Directory;
    case DT_LNK: return ListedType::Link;
    case DT_CHR:
    case DT_BLK: return ListedType::Device;
    case DT_UNKNOWN: return ListedType::Unknown;
    default: return ListedType::Other;
  }
}

// Sorts entries by the bytes of their names, which start at `names`.
void SortEntries(ListedEntry* first, ListedEntry* last, const char* names) {
  std::sort(first, last, [names](const ListedEntry& a, const ListedEntry& b) {
    if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key;
    // Equal keys: two distinct names that share their first eight bytes,
    // so both are longer than that.
    return std::strcmp(names + a.name_offset + 8, names + b.name_offset + 8) < 0;
  });
}

void Sort(Listing& listing) {
  SortEntries(listing.entries().begin(), listing.entries().end(),
              listing.names().data());
}

#if defined(__linux__)
// The record that the getdents64 system call fills.
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// How far one run of reads goes, and where it ended.
struct BlockRun {
  // Stop after the record whose next position is `end` or beyond.
  std::uint64_t end = UINT64_MAX;
  bool first_block_only = false;
  std::size_t blocks = 0;
  std::uint64_t next = 0;  // the position after the last record taken
  bool ended = false;      // the directory's end, or `end`, was reached
};

// readdir would add its own stream (two more system calls per directory)
// and read in smaller blocks.
//
// Each block's names are stored in their sorted order: the passes then
// read the names of a large directory as a few hundred sequential runs
// instead of at random over megabytes, which would cost a cache miss per
// name. The caller sorts a listing of more than one block as a whole.
bool ReadBlocks(int descriptor, Listing& listing, char* buffer, bool short_read_ends,
                BlockRun& run) {
  for (;;) {
    long size = syscall(SYS_getdents64, descriptor, buffer, ReadBuffer::kBytes);
    // An error part-way ends the listing, as it ends a readdir loop; one at
    // the start means the directory cannot be read.
    if (size < 0 && run.blocks == 0) return false;
    if (size <= 0 || listing.names().size() > kMaxNameBytes) {
      run.ended = true;
      break;
    }
    ++run.blocks;
    // Room for exactly the records read, and for their names: each name and
    // its zero byte fill its record beyond the fixed part, with at most a
    // few bytes of padding.
    std::size_t records = 0;
    for (long at = 0; at < size;
         at += reinterpret_cast<const LinuxDirent64*>(buffer + at)->d_reclen)
      ++records;
    listing.names().Reserve(static_cast<std::size_t>(size) -
                            records * offsetof(LinuxDirent64, d_name));
    listing.entries().Reserve(records);
    ListedEntry* first = listing.entries().end();
    for (long at = 0; at < size;) {
      const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += record->d_reclen;
      const char* name = record->d_name;
      // Within its record, which the room reserved for names counts on.
      std::size_t length =
          strnlen(name, record->d_reclen - offsetof(LinuxDirent64, d_name) - 1);
      // The sort key: the first eight bytes, big-endian, so that keys order
      // as the bytes do, with the bytes after the name cleared. The buffer's
      // slack makes the whole word readable.
      std::uint64_t word;
      std::memcpy(&word, name, sizeof word);
      if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
      if (length < 8) word &= ~(~std::uint64_t{0} >> (8 * length));
      ListedEntry& entry = *listing.entries().Extend(1);
      entry.sort_key = word;
      entry.index = record->d_ino;
      entry.name_offset = static_cast<std::uint32_t>(name - buffer);
      entry.name_length = static_cast<std::uint16_t>(length);
      entry.type = TypeOf(record->d_type);
      run.next = static_cast<std::uint64_t>(record->d_off);
      if (run.next >= run.end) {
        run.ended = true;
        break;
      }
    }
    SortEntries(first, listing.entries().end(), buffer);
    for (ListedEntry* entry = first; entry != listing.entries().end(); ++entry) {
      std::size_t length = entry->name_length;
      const char* name = buffer + entry->name_offset;
      entry->name_offset = static_cast<std::uint32_t>(listing.names().size());
      char* stored = listing.names().Extend(length + 1);
      std::memcpy(stored, name, length);
      stored[length] = '\0';
    }
    if (run.ended) break;
    if (short_read_ends &&
        static_cast<std::size_t>(size) + kLongestDirectoryRecord <= ReadBuffer::kBytes) {
      run.ended = true;
      break;
    }
    if (run.first_block_only) break;
  }
  return true;
}

// ext4 gives a hash-indexed directory's record the position of the next
// name's hash: the major hash without its lowest bit in the upper 32 bits,
// the minor hash in the lower. A seek to a position starts the listing at
// the first name whose hash is there or beyond, and the end comes at
// kHashEnd. Boundaries between parts are put where the lower 32 bits are
// 0: a seek there starts at the very first record whose position is there
// or beyond, so two parts never split the names of one position.
constexpr std::uint64_t kHashEnd = std::uint64_t{1} << 63;

std::uint64_t PartStart(const ListingRest& rest, std::size_t part, std::size_t parts) {
  if (part == 0) return rest.from;
  std::uint64_t span = kHashEnd - rest.from;
  std::uint64_t start = rest.from + span / parts * part;
  return std::max(start & ~std::uint64_t{0xFFFFFFFF}, rest.from);
}

// Whether what the first block left can be read in parts, and how much is
// left. The hash of a name is spread evenly over its range, so the share
// of the range the first block covered is the share of the names it holds.
// Positions below 2^32 are those of a listing that gives the major hash
// alone (a 32-bit caller), which this reading does not take apart.
bool LeaveRest(int descriptor, std::uint32_t traits, const Listing& listing,
               const BlockRun& run, ListingRest& rest) {
  if ((traits & kTraitHashPositions) == 0 || run.ended) return false;
  if (run.next < (std::uint64_t{1} << 32) || run.next >= kHashEnd - 1) return false;
  int flags = 0;
  if (ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_INDEX_FL) == 0)
    return false;
  double share = static_cast<double>(run.next) / static_cast<double>(kHashEnd);
  double all = static_cast<double>(listing.size()) / share;
  rest.from = run.next;
  rest.entries = static_cast<std::uint64_t>(std::max(1.0, all - static_cast<double>(listing.size())));
  return true;
}

bool ReadAll(int descriptor, std::uint32_t traits, Listing& listing, char* buffer,
             ListingRest* rest) {
  bool short_read_ends = (traits & kTraitShortReadEnds) != 0;
  BlockRun run;
  run.first_block_only = rest != nullptr;
  if (!ReadBlocks(descriptor, listing, buffer, short_read_ends, run)) return false;
  if (rest != nullptr) {
    if (LeaveRest(descriptor, traits, listing, run, *rest)) return true;
    run.first_block_only = false;
    if (!run.ended && !ReadBlocks(descriptor, listing, buffer, short_read_ends, run))
      return false;
  }
  if (run.blocks > 1) Sort(listing);
  return true;
}
#else
std::uint64_t SortKey(const char* name, std::size_t length) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key <<= 8;
    if (i < length) key |= static_cast<unsigned char>(name[i]);
  }
  return key;
}

bool ReadAll(int descriptor, std::uint32_t, Listing& listing, char*, ListingRest*) {
  // The stream takes over the descriptor it is given; the directory keeps
  // its own.
  int copy = dup(descriptor);
  if (copy < 0) return false;
  DIR* stream = fdopendir(copy);
  if (stream == nullptr) {
    close(copy);
    return false;
  }
  while (const struct dirent* record = readdir(stream)) {
    std::size_t length = std::strlen(record->d_name);
    if (listing.names().size() > kMaxNameBytes) break;
    listing.names().Reserve(length + 1);
    listing.entries().Reserve(1);
    ListedEntry& entry = *listing.entries().Extend(1);
    entry.sort_key = SortKey(record->d_name, length);
    entry.index = record->d_ino;
    entry.name_offset = static_cast<std::uint32_t>(listing.names().size());
    entry.name_length = static_cast<std::uint16_t>(length);
    entry.type = TypeOf(record->d_type);
    std::memcpy(listing.names().Extend(length + 1), record->d_name, length + 1);
  }
  closedir(stream);
  Sort(listing);
  return true;
}
#endif

// Whether the listing of a directory opened on its parent's mount shows the
// inode expected of it as its own ".". A "." that shows another is checked
// once more with fstat, as is a listing with no ".": a directory that is
// another by both was not the one listed (it took the name since).
bool Confirmed(int descriptor, const Listing& listing, std::uint64_t inode) {
  for (const ListedEntry& entry : listing)
    if (entry.name_length == 1 && listing.NameOf(entry)[0] == '.') {
      if (entry.index == inode) return true;
      break;
    }
  struct stat info;
  return fstat(descriptor, &info) == 0 && static_cast<std::uint64_t>(info.st_ino) == inode;
}

}  // namespace

ListingResult ReadListing(const Directory& directory, ListingUse, Listing& listing,
                          ReadBuffer& buffer, ListingRest* rest) {
  listing.Clear();
  if (rest != nullptr) *rest = ListingRest{};
  if (!directory.is_open()) return ListingResult::Unreadable;
  int descriptor = DirectoryAccess::Descriptor(directory);
  std::uint32_t traits = DirectoryAccess::Traits(directory);
  if (!ReadAll(descriptor, traits, listing, buffer.bytes(), rest))
    return ListingResult::Unreadable;
  if ((traits & kTraitInodeToConfirm) != 0) {
    Directory& opened = const_cast<Directory&>(directory);
    if (!Confirmed(descriptor, listing, directory.identity().index)) {
      listing.Clear();
      if (rest != nullptr) *rest = ListingRest{};
      opened.Close();
      return ListingResult::NotListed;
    }
    DirectoryAccess::SetTraits(opened, traits & ~kTraitInodeToConfirm);
  }
  return ListingResult::Read;
}

#if defined(__linux__)
bool ReadListingPart(const Directory& directory, const ListingRest& rest, std::size_t part,
                     std::size_t parts, bool own_descriptor, Listing& into,
                     ReadBuffer& buffer) {
  into.Clear();
  int descriptor = DirectoryAccess::Descriptor(directory);
  if (!own_descriptor) {
    // "." of the open directory is the directory itself, whatever its path
    // has become.
    descriptor = openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
  }
  BlockRun run;
  if (part + 1 < parts) run.end = PartStart(rest, part + 1, parts);
  // An error ends the part, as one part-way ends a whole listing.
  if (lseek(descriptor, static_cast<off_t>(PartStart(rest, part, parts)), SEEK_SET) >= 0)
    ReadBlocks(descriptor, into, buffer.bytes(),
               (DirectoryAccess::Traits(directory) & kTraitShortReadEnds) != 0, run);
  if (!own_descriptor) close(descriptor);
  return true;
}
#else
bool ReadListingPart(const Directory&, const ListingRest&, std::size_t, std::size_t, bool,
                     Listing& into, ReadBuffer&) {
  into.Clear();
  return true;
}
#endif

// A name is listed once in a directory: the same name twice is the entry
// that a part read beyond its boundary and the next part read too (the
// first block's last, sought again, or the first of a part without names
// of its own).
void JoinListingParts(Listing& listing, Listing* const* parts, std::size_t count) {
  for (std::size_t at = 0; at < count; ++at) {
    Listing& part = *parts[at];
    if (part.size() == 0) {
      part.Clear(0, 0);
      continue;
    }
    std::size_t shift = listing.names().size();
    listing.names().Reserve(part.names().size());
    std::memcpy(listing.names().Extend(part.names().size()), part.names().data(),
                part.names().size());
    listing.entries().Reserve(part.size());
    ListedEntry* added = listing.entries().Extend(part.size());
    for (const ListedEntry& entry : part) {
      *added = entry;
      added->name_offset = static_cast<std::uint32_t>(added->name_offset + shift);
      ++added;
    }
    part.Clear(0, 0);
  }
  Sort(listing);
  ListedEntry* kept = listing.entries().begin();
  const ListedEntry* end = listing.entries().end();
  for (const ListedEntry* entry = kept; entry != end; ++entry) {
    if (entry != listing.entries().begin() && kept[-1].sort_key == entry->sort_key &&
        listing.ViewOf(kept[-1]) == listing.ViewOf(*entry))
      continue;
    *kept++ = *entry;
  }
  std::size_t size = static_cast<std::size_t>(kept - listing.entries().begin());
  listing.entries().clear();
  listing.entries().Extend(size);
}

// The patterns are matched against the listing; what their verbose lines
// show of each entry is examined here, on the reader's thread, relative to
// the descriptor it holds, so that the walk only formats.
ListingResult ReadListingAhead(const Directory& directory, ListingUse use,
                               const EnumerationPlan* plan, Listing& listing,
                               ReadBuffer& buffer, ListingRest* rest) {
  ListingResult read = ReadListing(directory, use, listing, buffer, rest);
  if (read == ListingResult::Read && plan != nullptr && (rest == nullptr || rest->entries == 0))
    HoldDetails(DirectoryAccess::Descriptor(directory), *plan, listing);
  return read;
}

}  // namespace ferrit::platform
