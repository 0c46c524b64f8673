#include "platform/posix/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/profile.h"

namespace ferrit::platform::posix {
namespace {

// Freed listings kept for their buffers, so that a walk allocates nothing
// per directory once it is under way.
constexpr std::size_t kSpareListings = 4;
constexpr std::size_t kSpareNameBytes = 4096;
constexpr std::size_t kSpareEntries = 256;

Listing* kept = nullptr;  // holds a reference of its own
std::vector<Listing*> holding_descriptors;  // in the order they were opened
std::vector<std::unique_ptr<Listing>> spares;

void CloseDescriptor(Listing* listing) {
  if (listing->descriptor < 0) return;
  close(listing->descriptor);
  listing->descriptor = -1;
  // Listings mostly end in the reverse order of their opening.
  auto at = std::find(holding_descriptors.rbegin(), holding_descriptors.rend(),
                      listing);
  if (at != holding_descriptors.rend())
    holding_descriptors.erase(std::next(at).base());
}

void Drop(Listing* listing) {
  if (--listing->references != 0) return;
  CloseDescriptor(listing);
  if (spares.size() < kSpareListings) {
    // A spare keeps the room of an ordinary directory, not that of the
    // largest one seen.
    if (listing->names.capacity() > kSpareNameBytes ||
        listing->entries.capacity() > kSpareEntries) {
      listing->names.Free();
      listing->entries.Free();
    }
    listing->names.clear();
    listing->entries.clear();
    spares.emplace_back(listing);
  } else {
    delete listing;
  }
}

// Offsets of names must fit an entry: a listing takes no more names than
// this, and the last ones added (one name, or one block of at most 64 KiB)
// still fit.
constexpr std::size_t kMaxNameBytes = UINT32_MAX - 64 * 1024;

// Sorts entries by the bytes of their names, which start at `names`.
void SortEntries(ListingEntry* first, ListingEntry* last, const char* names) {
  std::sort(first, last, [names](const ListingEntry& a, const ListingEntry& b) {
    if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key;
    // Equal keys: two distinct names that share their first eight bytes,
    // so both are longer than that.
    return std::strcmp(names + a.name_offset + 8, names + b.name_offset + 8) <
           0;
  });
}

void Sort(Listing& listing) {
  SortEntries(listing.entries.begin(), listing.entries.end(),
              listing.names.data());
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

// Read straight from the kernel in large blocks: readdir would add its own
// stream (two more system calls per directory) and read in smaller ones.
//
// Each block's names are stored in their sorted order: the passes then
// read the names of a large directory as a few hundred sequential runs
// instead of at random over megabytes, which would cost a cache miss per
// name. A directory of one block (almost all of them) is then sorted.
void ReadAndSort(int descriptor, Listing& listing) {
  constexpr std::size_t kBlock = 64 * 1024;
  // Eight bytes of slack: the sort key is loaded as one word, which may
  // reach past the last record's name.
  alignas(8) static char buffer[kBlock + 8];
  std::size_t blocks = 0;
  for (;; ++blocks) {
    long size = syscall(SYS_getdents64, descriptor, buffer, kBlock);
    // An error part-way ends the listing, as it ends a readdir loop.
    if (size <= 0) break;
    if (listing.names.size() > kMaxNameBytes) break;
    // Each record holds its name and the name's zero byte, and is longer
    // than the fixed part.
    listing.names.Reserve(static_cast<std::size_t>(size));
    listing.entries.Reserve(static_cast<std::size_t>(size) /
                            (offsetof(LinuxDirent64, d_name) + 2));
    ListingEntry* first = listing.entries.end();
    for (long at = 0; at < size;) {
      const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += record->d_reclen;
      const char* name = record->d_name;
      std::size_t length = std::strlen(name);
      std::uint64_t word;
      std::memcpy(&word, name, sizeof word);
      // Big-endian, so that keys order as the bytes do; the bytes after the
      // name are cleared.
      if constexpr (std::endian::native == std::endian::little)
        word = __builtin_bswap64(word);
      if (length < 8) word &= ~(~std::uint64_t{0} >> (8 * length));
      ListingEntry& entry = *listing.entries.Extend(1);
      entry.sort_key = word;
      entry.name_offset = static_cast<std::uint32_t>(name - buffer);
      entry.name_length = static_cast<std::uint16_t>(length);
      entry.type = record->d_type;
    }
    SortEntries(first, listing.entries.end(), buffer);
    for (ListingEntry* entry = first; entry != listing.entries.end(); ++entry) {
      std::size_t bytes = entry->name_length + 1u;
      const char* name = buffer + entry->name_offset;
      entry->name_offset = static_cast<std::uint32_t>(listing.names.size());
      std::memcpy(listing.names.Extend(bytes), name, bytes);
    }
  }
  if (blocks > 1) Sort(listing);
}
#else
// False when the listing cannot take more names (some GiB of them).
bool Add(Listing& listing, const char* name, std::size_t length,
         std::uint64_t sort_key, unsigned char type) {
  if (listing.names.size() > kMaxNameBytes) return false;
  listing.names.Reserve(length + 1);
  listing.entries.Reserve(1);
  ListingEntry& entry = *listing.entries.Extend(1);
  entry.sort_key = sort_key;
  entry.name_offset = static_cast<std::uint32_t>(listing.names.size());
  entry.name_length = static_cast<std::uint16_t>(length);
  entry.type = type;
  std::memcpy(listing.names.Extend(length + 1), name, length + 1);
  return true;
}

std::uint64_t SortKey(const char* name, std::size_t length) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key <<= 8;
    if (i < length) key |= static_cast<unsigned char>(name[i]);
  }
  return key;
}

void ReadAndSort(int descriptor, Listing& listing) {
  // The stream takes over the descriptor it is given; the listing keeps
  // its own.
  int copy = dup(descriptor);
  if (copy < 0) return;
  DIR* stream = fdopendir(copy);
  if (stream == nullptr) {
    close(copy);
    return;
  }
  while (const struct dirent* entry = readdir(stream)) {
    std::size_t length = std::strlen(entry->d_name);
    if (!Add(listing, entry->d_name, length, SortKey(entry->d_name, length),
             entry->d_type))
      break;
  }
  closedir(stream);
  Sort(listing);
}
#endif

// The open listing of the directory that holds `directory`, if there is
// one; `name` is then set to the last component.
const Listing* OpenParentOf(const std::string& directory, const char*& name) {
  std::size_t slash = directory.rfind('/');
  if (slash == std::string::npos || slash + 1 == directory.size()) return nullptr;
  std::string_view parent(directory.data(), slash == 0 ? 1 : slash);
  for (auto at = holding_descriptors.rbegin(); at != holding_descriptors.rend();
       ++at) {
    if ((*at)->directory == parent) {
      name = directory.c_str() + slash + 1;
      return *at;
    }
  }
  return nullptr;
}

int OpenDirectory(const std::string& directory) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
  const char* name = nullptr;
  const Listing* parent = OpenParentOf(directory, name);
  int descriptor = parent != nullptr ? openat(parent->descriptor, name, kFlags)
                                     : open(directory.c_str(), kFlags);
  if (descriptor < 0 && (errno == EMFILE || errno == ENFILE) &&
      !holding_descriptors.empty()) {
    // The process is short of descriptors (a low limit, or its own caller
    // holds many): give up the ones kept for speed rather than a directory.
    while (!holding_descriptors.empty())
      CloseDescriptor(holding_descriptors.back());
    descriptor = open(directory.c_str(), kFlags);
  }
  return descriptor;
}

}  // namespace

Listing* AcquireListing(std::string_view directory) {
  if (kept != nullptr) {
    Listing* previous = kept;
    kept = nullptr;
    if (previous->directory == directory) return previous;
    Drop(previous);
  }
  Listing* listing;
  if (spares.empty()) {
    listing = new Listing;
  } else {
    listing = spares.back().release();
    spares.pop_back();
  }
  listing->directory.assign(directory);
  listing->references = 1;

  int descriptor = OpenDirectory(listing->directory);
  if (descriptor < 0) {
    Drop(listing);
    return nullptr;
  }
  ReadAndSort(descriptor, *listing);
  if (holding_descriptors.size() < kDescriptorBudget) {
    listing->descriptor = descriptor;
    holding_descriptors.push_back(listing);
  } else {
    close(descriptor);
  }
  return listing;
}

void ReleaseListing(Listing* listing, bool keep) {
  if (!keep) {
    Drop(listing);
    return;
  }
  if (kept == listing) {
    Drop(listing);  // the kept reference stays
    return;
  }
  if (kept != nullptr) Drop(kept);
  kept = listing;
}

void KeepOnlyDirectories(Listing& listing) {
  std::size_t name_bytes = 0;
  std::size_t count = 0;
  for (const ListingEntry& entry : listing.entries) {
    if (!MayBeDirectory(entry.type)) continue;
    name_bytes += entry.name_length + 1u;
    ++count;
  }
  if (count == listing.entries.size()) return;
  // Fresh arrays of exactly the kept size: the descent holds them while it
  // walks the whole subtree, so the large ones go at once.
  ListingArray<char> names;
  ListingArray<ListingEntry> entries;
  names.ReserveExactly(name_bytes);
  entries.ReserveExactly(count);
  for (const ListingEntry& entry : listing.entries) {
    if (!MayBeDirectory(entry.type)) continue;
    ListingEntry& copy = *entries.Extend(1);
    copy = entry;
    copy.name_offset = static_cast<std::uint32_t>(names.size());
    std::memcpy(names.Extend(entry.name_length + 1u), listing.NameOf(entry),
                entry.name_length + 1u);
  }
  listing.names.swap(names);
  listing.entries.swap(entries);
}

bool StatListingEntry(const Listing& listing, const char* name,
                      bool follow_links, struct stat& info) {
  int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
  if (listing.descriptor >= 0)
    return fstatat(listing.descriptor, name, &info, flags) == 0;
  char path[kPathCapacity];
  std::size_t directory_length = listing.directory.size();
  std::size_t name_length = std::strlen(name);
  if (directory_length + 1 + name_length >= sizeof path) return false;
  std::memcpy(path, listing.directory.data(), directory_length);
  path[directory_length] = '/';
  std::memcpy(path + directory_length + 1, name, name_length + 1);
  return fstatat(AT_FDCWD, path, &info, flags) == 0;
}

}  // namespace ferrit::platform::posix
