#include "platform/posix/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/read_ahead.h"
#include "platform/posix/submission_ring.h"
#include "platform/posix/listing_file_system.h"

namespace ferrit::platform::posix {
namespace {

// Freed listings kept for their buffers, so that a walk allocates nothing
// per directory once it is under way.
constexpr std::size_t kSpareListings = 4;
constexpr std::size_t kSpareNameBytes = 4096;
constexpr std::size_t kSpareEntries = 256;
// A listing in arrays of this room or less is small: the least that they
// grow to (ListingArray).
constexpr std::size_t kSmallNameBytes = 1024;
constexpr std::size_t kSmallEntries = 1024 / sizeof(ListingEntry);
// Levels of the descent that may hold the room of an ordinary listing
// (kSpareNameBytes, kSpareEntries) rather than their subdirectories' alone.
constexpr std::size_t kRoomyLevels = 32;

Listing* kept = nullptr;  // holds a reference of its own
std::vector<Listing*> live;  // every listing acquired and not yet dropped
std::vector<Listing*> holding_descriptors;  // in the order they were opened
std::vector<std::unique_ptr<Listing>> spares;

void CloseDirectory(int descriptor);

// Empties a listing kept for reuse. It keeps the room of an ordinary
// directory (or less), not that of the largest one seen.
void EmptyForReuse(Listing& listing, std::size_t name_bytes = kSpareNameBytes,
                   std::size_t entries = kSpareEntries) {
  if (listing.names.capacity() > name_bytes ||
      listing.entries.capacity() > entries) {
    listing.names.Free();
    listing.entries.Free();
  }
  listing.names.clear();
  listing.entries.clear();
}

void CloseDescriptor(Listing* listing) {
  if (listing->descriptor < 0) return;
  CloseDirectory(listing->descriptor);
  listing->descriptor = -1;
  // Listings mostly end in the reverse order of their opening.
  auto at = std::find(holding_descriptors.rbegin(), holding_descriptors.rend(),
                      listing);
  if (at != holding_descriptors.rend())
    holding_descriptors.erase(std::next(at).base());
}

void StopReadingAhead();

void Drop(Listing* listing) {
  if (--listing->references != 0) return;
  CloseDescriptor(listing);
  auto at = std::find(live.rbegin(), live.rend(), listing);
  if (at != live.rend()) live.erase(std::next(at).base());
  // The search holds no listing any more (it has ended, or the match limit
  // ended it): nothing is read ahead for it, and no descriptor stays.
  if (live.empty() || (live.size() == 1 && live.front() == kept))
    StopReadingAhead();
  if (spares.size() < kSpareListings) {
    EmptyForReuse(*listing);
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

// The key by which a name sorts in a listing: its first eight bytes,
// big-endian, zero bytes after a shorter name.
std::uint64_t SortKey(const char* name, std::size_t length) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key <<= 8;
    if (i < length) key |= static_cast<unsigned char>(name[i]);
  }
  return key;
}

// Where the kernel writes a directory's records: the walk has one, each
// worker that reads ahead of it another.
struct ReadBuffer {
  static constexpr std::size_t kBlock = 64 * 1024;
  // Eight bytes of slack: the sort key is loaded as one word, which may
  // reach past the last record's name.
  alignas(8) char bytes[kBlock + 8];
};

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
//
// `short_read_ends`: a read that leaves room for any record was the last
// (listing_file_system.h).
//
// Adds to what the listing holds; returns the number of blocks read.
std::size_t ReadBlocks(int descriptor, Listing& listing,
                       ReadBuffer& read_buffer, bool short_read_ends) {
  char* buffer = read_buffer.bytes;
  std::size_t blocks = 0;
  for (;; ++blocks) {
    long size = syscall(SYS_getdents64, descriptor, buffer, ReadBuffer::kBlock);
    // An error part-way ends the listing, as it ends a readdir loop.
    if (size <= 0) break;
    if (listing.names.size() > kMaxNameBytes) break;
    // Room for exactly the records read, and for their names: each name
    // and its zero byte fill its record beyond the fixed part, with at most
    // a few bytes of padding. A bound from the size alone would be twice
    // the room, held by every listing read ahead.
    std::size_t records = 0;
    for (long at = 0; at < size;
         at += reinterpret_cast<const LinuxDirent64*>(buffer + at)->d_reclen)
      ++records;
    listing.names.Reserve(static_cast<std::size_t>(size) -
                          records * offsetof(LinuxDirent64, d_name));
    listing.entries.Reserve(records);
    ListingEntry* first = listing.entries.end();
    for (long at = 0; at < size;) {
      const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += record->d_reclen;
      const char* name = record->d_name;
      // Within its record, which the room reserved for names counts on.
      std::size_t length = strnlen(
          name, record->d_reclen - offsetof(LinuxDirent64, d_name) - 1);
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
      entry.inode = record->d_ino;
      if (IsDotsName(name))
        (length == 1 ? listing.dot_inode : listing.dot_dot_inode) = record->d_ino;
    }
    SortEntries(first, listing.entries.end(), buffer);
    for (ListingEntry* entry = first; entry != listing.entries.end(); ++entry) {
      std::size_t length = entry->name_length;
      const char* name = buffer + entry->name_offset;
      entry->name_offset = static_cast<std::uint32_t>(listing.names.size());
      char* stored = listing.names.Extend(length + 1);
      std::memcpy(stored, name, length);
      stored[length] = '\0';
    }
    if (short_read_ends &&
        static_cast<std::size_t>(size) + kLongestDirectoryRecord <= ReadBuffer::kBlock) {
      ++blocks;
      break;
    }
  }
  return blocks;
}

void ReadAndSort(int descriptor, Listing& listing, ReadBuffer& read_buffer,
                 bool short_read_ends) {
  listing.dot_inode = listing.dot_dot_inode = 0;
  if (ReadBlocks(descriptor, listing, read_buffer, short_read_ends) > 1)
    Sort(listing);
}

// Reads on to the end a listing read as if a short read ended it.
void ReadRest(int descriptor, Listing& listing, ReadBuffer& read_buffer) {
  if (ReadBlocks(descriptor, listing, read_buffer, false) > 0) Sort(listing);
}
#else
// False when the listing cannot take more names (some GiB of them).
bool Add(Listing& listing, const char* name, std::size_t length,
         std::uint64_t sort_key, unsigned char type, std::uint64_t inode) {
  if (listing.names.size() > kMaxNameBytes) return false;
  listing.names.Reserve(length + 1);
  listing.entries.Reserve(1);
  ListingEntry& entry = *listing.entries.Extend(1);
  entry.sort_key = sort_key;
  entry.name_offset = static_cast<std::uint32_t>(listing.names.size());
  entry.name_length = static_cast<std::uint16_t>(length);
  entry.type = type;
  entry.inode = inode;
  std::memcpy(listing.names.Extend(length + 1), name, length + 1);
  return true;
}

void ReadAndSort(int descriptor, Listing& listing, ReadBuffer&, bool) {
  // The stream takes over the descriptor it is given; the listing keeps
  // its own.
  int copy = dup(descriptor);
  if (copy < 0) return;
  DIR* stream = fdopendir(copy);
  if (stream == nullptr) {
    close(copy);
    return;
  }
  listing.dot_inode = listing.dot_dot_inode = 0;
  while (const struct dirent* entry = readdir(stream)) {
    std::size_t length = std::strlen(entry->d_name);
    if (IsDotsName(entry->d_name))
      (length == 1 ? listing.dot_inode : listing.dot_dot_inode) = entry->d_ino;
    if (!Add(listing, entry->d_name, length, SortKey(entry->d_name, length),
             entry->d_type, entry->d_ino))
      break;
  }
  closedir(stream);
  Sort(listing);
}

// Short reads are never taken as the end here.
void ReadRest(int, Listing&, ReadBuffer&) {}
#endif

// Whether a listing read from a child of the directory `parent_inode`
// shows by its "." and ".." that it is the child `inode` the parent's
// listing named; to be trusted only where the file system's dots identify
// (listing_file_system.h).
bool DotsIdentify(const Listing& listing, std::uint64_t parent_inode,
                  std::uint64_t inode) {
  return listing.dot_inode != 0 && listing.dot_inode == inode &&
         listing.dot_dot_inode == parent_inode;
}

// Reading ahead of the walk (read_ahead.h): the workers read listings as
// the walk does, and hand over the entries it may enter: directories, and
// entries whose type the file system left open (opening one that is no
// directory simply fails). Links are never entered, so never read ahead.
struct PrefetchedListing : ReadAheadResult {
  std::unique_ptr<Listing> listing = std::make_unique<Listing>();
};

class ListingSource : public ReadAheadSource {
 public:
  std::unique_ptr<ReadAheadResult> Read(
      int descriptor, std::uint64_t device,
      std::unique_ptr<ReadAheadResult> reuse) override {
    // An emptied result (EmptyResult) is filled again, so that reading
    // ahead allocates nothing per directory once under way, and a worker's
    // memory is not freed by the walk.
    std::unique_ptr<PrefetchedListing> result(
        static_cast<PrefetchedListing*>(reuse.release()));
    if (result == nullptr) result = std::make_unique<PrefetchedListing>();
    // From the heap: memory is touched only where the kernel writes,
    // whereas a thread's static block is cleared whole when it starts.
    thread_local std::unique_ptr<ReadBuffer> buffer;
    if (buffer == nullptr) buffer.reset(new ReadBuffer);
    // The parent's file system, asked about when the parent was read: a
    // mount point's own is asked by the walk, which reads it itself.
    ReadAndSort(descriptor, *result->listing, *buffer,
                KnownListingFileSystem(device).short_read_ends);
    return result;
  }

  bool Confirms(const ReadAheadResult& result, std::uint64_t device,
                std::uint64_t parent_inode, std::uint64_t inode) override {
    return KnownListingFileSystem(device).dots_identify &&
           DotsIdentify(*static_cast<const PrefetchedListing&>(result).listing,
                        parent_inode, inode);
  }

  // Empties a result the walk has taken the arrays of (leaving its own),
  // for the engine to keep for a later read. Many are kept, so each keeps
  // the room of a small directory only.
  static void EmptyResult(ReadAheadResult& result) {
    EmptyForReuse(*static_cast<PrefetchedListing&>(result).listing,
                  kSmallNameBytes, kSmallEntries);
  }

  void Subdirectories(const ReadAheadResult& result,
                      SubdirectoryList& subdirectories) override {
    ListSubdirectories(*static_cast<const PrefetchedListing&>(result).listing,
                       subdirectories);
  }
  std::size_t Bytes(const ReadAheadResult& result) override {
    const Listing& listing = *static_cast<const PrefetchedListing&>(result).listing;
    return listing.names.capacity() +
           listing.entries.capacity() * sizeof(ListingEntry);
  }

  static void ListSubdirectories(const Listing& listing,
                                 SubdirectoryList& subdirectories) {
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
      const ListingEntry& entry = listing.entries[i];
      if (entry.type != DT_DIR && entry.type != DT_UNKNOWN) continue;
      const char* name = listing.NameOf(entry);
      if (IsDotsName(name)) continue;
      subdirectories.Add(std::string_view(name, entry.name_length),
                         static_cast<std::uint32_t>(i), entry.inode);
    }
  }
};

// One `parts`-th of the descriptors the process may open, or `otherwise`
// where there is no limit.
std::size_t ShareOfDescriptorLimit(std::size_t parts, std::size_t otherwise) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return otherwise;
  return static_cast<std::size_t>(limit.rlim_cur) / parts;
}

// Declared in this order so that the engine, whose workers use the source,
// ends first.
ListingSource source;
std::unique_ptr<ReadAhead> read_ahead;
bool read_ahead_refused = false;  // no workers: the walk stays on its own
// How long the walk's own reads waited (WaitedMicro), a running mean in
// microseconds, and their number: reading ahead starts at the first
// descent after some directories (a search of a few costs less than
// starting a thread), at once when they wait on the disk, or when asked
// for.
double walk_read_micro = 0;
std::size_t walk_reads = 0;
constexpr std::size_t kReadsBeforeReadingAhead = 16;

// The engine, started at the first descent; null when the machine or the
// process allows no workers.
ReadAhead* ReadAheadEngine() {
  if (read_ahead != nullptr || read_ahead_refused) return read_ahead.get();
  read_ahead_refused = true;
  unsigned workers = ReadAheadWorkers();
  if (workers == 0) return nullptr;
  // The descriptors held ahead are a small share of what the process may
  // open: the walk, and the version column's reads, must never run short.
  ReadAheadBudget budget;
  budget.listings = std::min(budget.listings, ShareOfDescriptorLimit(8, 64));
  if (budget.listings < 2) return nullptr;
#if defined(__GLIBC__)
  // One heap for all threads: the C library would otherwise give each
  // worker a heap of its own, and memory would grow with their number.
  // Little is allocated per directory once under way, so the threads
  // seldom meet at its lock.
  mallopt(M_ARENA_MAX, 1);
#endif
  auto engine = std::make_unique<ReadAhead>(source, workers, budget,
                                            walk_read_micro > kWaitingOnTheDiskMicro);
  if (engine->Workers() == 0) return nullptr;
  read_ahead_refused = false;
  read_ahead = std::move(engine);
  return read_ahead.get();
}

// Directories the walk is done with, closed several at a time: when the
// walk reads alone, by one system call for all (submission_ring.h); while
// reading ahead, handed to the engine with the walk's next Take, in one pass
// through its lock, and closed once no worker opens from them. They are a
// small share of the descriptors the process may open, as those held ahead
// are.
constexpr std::size_t kCloseTogether = 16;
int closing[kCloseTogether];
std::size_t closing_count = 0;
std::size_t closing_capacity = 0;  // 0: to be asked again

// Gives up the directories waiting to be closed, now.
void CloseTogether() {
  if (read_ahead != nullptr)
    read_ahead->Close(std::span<const int>(closing, closing_count));
  else
    CloseAll(closing, closing_count);
  closing_count = 0;
}

// The result the walk took last, emptied: given back with its next Take.
std::unique_ptr<ReadAheadResult> emptied_result;

// Hands the directories waiting to be closed, and the result emptied last,
// to the engine with the walk's next directory.
Prefetched TakeReadAhead(std::string_view path) {
  Prefetched taken = read_ahead->Take(path, std::span<const int>(closing, closing_count),
                                      std::move(emptied_result));
  closing_count = 0;
  return taken;
}

void StopReadingAhead() {
  emptied_result.reset();
  CloseTogether();
  closing_capacity = 0;  // the next search asks for the limit again
  if (read_ahead != nullptr) read_ahead->Stop();
}

// Closes a directory the walk is done with, which the workers may still be
// opening from.
void CloseDirectory(int descriptor) {
  if (descriptor < 0) return;
  if (closing_capacity == 0)
    closing_capacity = std::clamp<std::size_t>(
        ShareOfDescriptorLimit(16, kCloseTogether), 1, kCloseTogether);
  closing[closing_count++] = descriptor;
  if (closing_count >= closing_capacity) CloseTogether();
}

// The entry `name` of a sorted listing, or null.
const ListingEntry* FindListed(const Listing& listing, const char* name) {
  std::uint64_t key = SortKey(name, std::strlen(name));
  auto before = [&](const ListingEntry& entry, const char*) {
    if (entry.sort_key != key) return entry.sort_key < key;
    return std::strcmp(listing.NameOf(entry), name) < 0;
  };
  auto at = std::lower_bound(listing.entries.begin(), listing.entries.end(),
                             name, before);
  if (at == listing.entries.end() || at->sort_key != key ||
      std::strcmp(listing.NameOf(*at), name) != 0)
    return nullptr;
  return &*at;
}

// Whether a path is full already: absolute, with no empty, "." or ".."
// part, and no separator at its end (the root aside). The walk's deeper
// levels name their directories so.
bool IsFullPath(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.size() == 1) return true;
  if (path.back() == '/') return false;
  for (std::size_t at = 0; at < path.size();) {
    std::size_t next = path.find('/', at + 1);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(at + 1, next - at - 1);
    if (part.empty() || part == "." || part == "..") return false;
    at = next;
  }
  return true;
}

// The full path of a directory text, without a trailing separator (the root
// excepted): the name by which the walk's deeper levels call it.
void AssignFullPath(std::string& path, const std::string& directory) {
  if (IsFullPath(directory) && directory.size() < kPathCapacity) {
    path.assign(directory);
    return;
  }
  char buffer[kPathCapacity];
  std::size_t length =
      GetFullPath(directory.c_str(), sizeof buffer, buffer, nullptr);
  if (length == 0 || length >= sizeof buffer) {
    path.assign(directory);
    return;
  }
  while (length > 1 && buffer[length - 1] == '/') --length;
  path.assign(buffer, length);
}

bool IsBelow(std::string_view ancestor, std::string_view path) {
  if (path.size() <= ancestor.size() || path.substr(0, ancestor.size()) != ancestor)
    return false;
  return ancestor == "/" || path[ancestor.size()] == '/';
}

// The most recent live listing other than `self` whose full path is `path`.
Listing* LiveListingOf(std::string_view path, const Listing* self) {
  for (auto at = live.rbegin(); at != live.rend(); ++at)
    if (*at != self && (*at)->path == path) return *at;
  return nullptr;
}

// Where an entry of a listing's directory is reached from: the listing's
// own descriptor; else the deepest ancestor that keeps one, with the rest of
// the path; else the text that names the listing.
struct Route {
  int base = AT_FDCWD;
  const char* relative = nullptr;
  char room[kPathCapacity];
};

bool RouteTo(const Listing& listing, const char* name, Route& route) {
  if (listing.descriptor >= 0) {
    route.base = listing.descriptor;
    route.relative = name;
    return true;
  }
  const Listing* ancestor = nullptr;
  for (const Listing* held : holding_descriptors)
    if (IsBelow(held->path, listing.path) &&
        (ancestor == nullptr || held->path.size() > ancestor->path.size()))
      ancestor = held;
  std::string_view prefix = listing.directory;
  route.base = AT_FDCWD;
  if (ancestor != nullptr) {
    route.base = ancestor->descriptor;
    prefix = std::string_view(listing.path).substr(
        ancestor->path == "/" ? 1 : ancestor->path.size() + 1);
  }
  std::size_t name_length = std::strlen(name);
  bool separator = !prefix.empty() && prefix.back() != '/';
  if (prefix.size() + separator + name_length >= sizeof route.room) return false;
  char* at = route.room;
  std::memcpy(at, prefix.data(), prefix.size());
  at += prefix.size();
  if (separator) *at++ = '/';
  std::memcpy(at, name, name_length + 1);
  route.relative = route.room;
  return true;
}

// Whether an opened directory is the root of a mount.
bool IsMountRoot(int descriptor, const struct stat& opened,
                 const Listing& parent) {
  if (static_cast<std::uint64_t>(opened.st_dev) != parent.device) return true;
#if defined(STATX_ATTR_MOUNT_ROOT)
  // A bind mount of a directory of the same file system keeps its device.
  struct statx extended;
  return statx(descriptor, "", AT_EMPTY_PATH, STATX_INO, &extended) == 0 &&
         (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  (void)descriptor;
  return false;
#endif
}

// Whether the directory opened through `route` is the one that the parent's
// listing named. At a mount point the listing holds the inode of the
// directory underneath, while the name leads to the root of what is mounted
// there: that root is accepted when the name still leads to it, unless it
// is a directory of the current path (a mount of an ancestor inside the
// tree).
bool IsListedDirectory(int descriptor, const struct stat& opened,
                       const Listing& parent, const ListingEntry& entry,
                       const Route& route) {
  auto device = static_cast<std::uint64_t>(opened.st_dev);
  auto inode = static_cast<std::uint64_t>(opened.st_ino);
  if (inode == entry.inode && device == parent.device) return true;
  if (!IsMountRoot(descriptor, opened, parent)) return false;
  struct stat named;
  if (fstatat(route.base, route.relative, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
    return false;
  for (const Listing* listing : live)
    if (listing->device == device && listing->inode == inode) return false;
  return true;
}

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// A root is opened through its text. The current directory, or a directory
// below it, named by its full path, is opened from the current directory
// when that path is shut: a process may work below a directory that it
// cannot enter.
int OpenRoot(const Listing& listing) {
  int descriptor = open(listing.directory.c_str(), kOpenFlags);
  if (descriptor >= 0 || errno != EACCES) return descriptor;
  char current[kPathCapacity];
  if (getcwd(current, sizeof current) == nullptr) {
    errno = EACCES;
    return -1;
  }
  std::string_view here(current);
  if (listing.path == here) return open(".", kOpenFlags);
  if (!IsBelow(here, listing.path)) {
    errno = EACCES;
    return -1;
  }
  std::string rest = listing.path.substr(here == "/" ? 1 : here.size() + 1);
  return open(rest.c_str(), kOpenFlags);
}

// Whether the directory opened through `route` is the one the parent's
// listing named, asked of the system; records its identity.
bool CheckStep(int descriptor, Listing& listing, const Listing& parent,
               const ListingEntry& entry, const Route& route) {
  struct stat info;
  if (fstat(descriptor, &info) != 0 ||
      !IsListedDirectory(descriptor, info, parent, entry, route))
    return false;
  listing.device = static_cast<std::uint64_t>(info.st_dev);
  listing.inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

// A step of the walk opened without a check: on a file system whose
// listings show what they list, the listing read is the check (the
// parent's device and the listed inode are recorded until then).
struct UncheckedStep {
  const Listing* parent = nullptr;
  const ListingEntry* entry = nullptr;
};

// Opens the directory of `listing` and records its identity; -1, with
// `error` set, when it cannot be opened or is not what was listed.
int OpenListed(Listing& listing, int& error, UncheckedStep& unchecked) {
  error = 0;
  unchecked = {};
  struct stat info;
  // Another listing of the same directory is alive (a pass that names the
  // directory itself): opened afresh through that one.
  if (Listing* same = LiveListingOf(listing.path, &listing);
      same != nullptr && same->descriptor >= 0) {
    int descriptor = openat(same->descriptor, ".", kOpenFlags);
    if (descriptor < 0) error = errno;
    listing.device = same->device;
    listing.inode = same->inode;
    return descriptor;
  }
  std::size_t slash = listing.path.rfind('/');
  Listing* parent = nullptr;
  const char* name = nullptr;
  if (slash != std::string::npos && slash + 1 < listing.path.size()) {
    parent = LiveListingOf(
        std::string_view(listing.path.data(), slash == 0 ? 1 : slash), &listing);
    name = listing.path.c_str() + slash + 1;
  }
  if (parent == nullptr) {
    // A root: through the text that names it, links followed.
    int descriptor = OpenRoot(listing);
    if (descriptor < 0) {
      error = errno;
      return -1;
    }
    if (fstat(descriptor, &info) != 0) {
      close(descriptor);
      return -1;
    }
    listing.device = static_cast<std::uint64_t>(info.st_dev);
    listing.inode = static_cast<std::uint64_t>(info.st_ino);
    return descriptor;
  }
  // A step of the walk: never through a link, and only into the directory
  // that the parent's listing named.
  const ListingEntry* entry = FindListed(*parent, name);
  Route route;
  if (entry == nullptr || !RouteTo(*parent, name, route)) return -1;
  int descriptor = openat(route.base, route.relative, kOpenFlags | O_NOFOLLOW);
  if (descriptor < 0) {
    error = errno;
    return -1;
  }
  if (KnownListingFileSystem(parent->device).dots_identify) {
    unchecked = {parent, entry};
    listing.device = parent->device;
    listing.inode = entry->inode;
    return descriptor;
  }
  if (!CheckStep(descriptor, listing, *parent, *entry, route)) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

// The listing of a step opened without a check (on a file system whose
// dots identify) is read: it shows that it is the directory listed, or the
// system is asked as for any other step (a mount point, or a name replaced
// since the parent was read). A mount of another kind of file system is
// then read on to its end.
bool CheckedAfterReading(int descriptor, Listing& listing,
                         const UncheckedStep& unchecked, ReadBuffer& buffer) {
  if (DotsIdentify(listing, unchecked.parent->inode, listing.inode))
    return true;
  const Listing& parent = *unchecked.parent;
  Route route;
  if (!RouteTo(parent, parent.NameOf(*unchecked.entry), route) ||
      !CheckStep(descriptor, listing, parent, *unchecked.entry, route))
    return false;
  if (!ListingFileSystemOf(descriptor, listing.device).short_read_ends)
    ReadRest(descriptor, listing, buffer);
  return true;
}

int OpenDirectory(Listing& listing, UncheckedStep& unchecked) {
  int error = 0;
  int descriptor = OpenListed(listing, error, unchecked);
  if (descriptor < 0 && (error == EMFILE || error == ENFILE) &&
      (!holding_descriptors.empty() || read_ahead != nullptr)) {
    // The process is short of descriptors (a low limit, or its own caller
    // holds many): give up the ones kept for speed rather than a directory.
    // So are those held by the reading ahead; stopping it also closes at
    // once those given back to it.
    while (!holding_descriptors.empty())
      CloseDescriptor(holding_descriptors.back());
    StopReadingAhead();
    descriptor = OpenListed(listing, error, unchecked);
  }
  return descriptor;
}

// A listing read ahead within this time is as recent as the walk's own:
// a large directory's last entries are reported that long after it was
// read, whoever read it. An older one (the walk was held up, by a slow
// reader of its output say) is checked first.
constexpr auto kFreshRead = std::chrono::milliseconds(2);

bool Fresh(const Prefetched& prefetched) {
  return std::chrono::steady_clock::now() - prefetched.read_at < kFreshRead;
}

// Whether the name of a directory read ahead still leads to it: it may
// have been removed or replaced since, and the walk reports what its own
// step would find now.
bool StillThere(const std::string& path, const Prefetched& prefetched) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return false;
  const Listing* parent =
      LiveListingOf(std::string_view(path.data(), slash == 0 ? 1 : slash), nullptr);
  struct stat now;
  return parent != nullptr &&
         StatListingEntry(*parent, path.c_str() + slash + 1, false, now) == 0 &&
         static_cast<std::uint64_t>(now.st_dev) == prefetched.device &&
         static_cast<std::uint64_t>(now.st_ino) == prefetched.inode;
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
  AssignFullPath(listing->path, listing->directory);
  listing->device = 0;
  listing->inode = 0;
  listing->references = 1;
  listing->read_ahead = false;
  live.push_back(listing);

  int descriptor = -1;
  if (read_ahead != nullptr) {
    Prefetched prefetched = TakeReadAhead(listing->path);
    if (prefetched.result != nullptr && !Fresh(prefetched) &&
        !StillThere(listing->path, prefetched)) {
      // Gone or replaced since it was read: the walk's own step decides.
      CloseDirectory(prefetched.descriptor);
    } else if (prefetched.result != nullptr) {
      // Opened, checked and read by a worker as the walk would have.
      Listing& read = *static_cast<PrefetchedListing&>(*prefetched.result).listing;
      listing->names.swap(read.names);
      listing->entries.swap(read.entries);
      listing->device = prefetched.device;
      listing->inode = prefetched.inode;
      descriptor = prefetched.descriptor;
      listing->read_ahead = true;
      ListingSource::EmptyResult(*prefetched.result);
      emptied_result = std::move(prefetched.result);
    }
  }
  if (descriptor < 0) {
    bool timed = read_ahead == nullptr && !read_ahead_refused;
    auto started = timed ? std::chrono::steady_clock::now()
                         : std::chrono::steady_clock::time_point();
    UncheckedStep unchecked;
    descriptor = OpenDirectory(*listing, unchecked);
    if (descriptor < 0) {
      Drop(listing);
      return nullptr;
    }
    static ReadBuffer buffer;
    ReadAndSort(descriptor, *listing, buffer,
                ListingFileSystemOf(descriptor, listing->device).short_read_ends);
    if (unchecked.parent != nullptr &&
        !CheckedAfterReading(descriptor, *listing, unchecked, buffer)) {
      close(descriptor);
      Drop(listing);
      return nullptr;
    }
    if (timed) {
      double waited = WaitedMicro(
          std::chrono::steady_clock::now() - started,
          listing->names.size() + listing->entries.size() * sizeof(ListingEntry));
      walk_read_micro += (waited - walk_read_micro) / 4;
      ++walk_reads;
    }
  }
  if (holding_descriptors.size() < kDescriptorBudget) {
    listing->descriptor = descriptor;
    holding_descriptors.push_back(listing);
  } else {
    CloseDirectory(descriptor);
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

void EnterSubdirectories(const Listing& listing) {
  // No workers (one core, or none asked for): the walk reads alone.
  if (read_ahead == nullptr && read_ahead_refused) return;
  if (read_ahead == nullptr && walk_read_micro <= kWaitingOnTheDiskMicro &&
      walk_reads < kReadsBeforeReadingAhead && !ReadAheadRequested())
    return;
  // A worker that read it has handed its subdirectories on already.
  if (listing.read_ahead) return;
  // Filled afresh at each descent; its room stays.
  static SubdirectoryList subdirectories;
  subdirectories.clear();
  ListingSource::ListSubdirectories(listing, subdirectories);
  // Nothing below to read ahead, and no worker started for it.
  if (subdirectories.empty()) return;
  bool started = read_ahead == nullptr;
  ReadAhead* engine = ReadAheadEngine();
  if (engine == nullptr) return;
  // An engine started now has not seen the walk take this directory.
  if (started) TakeReadAhead(listing.path);
  engine->Descend(listing.path, listing.descriptor, listing.device,
                  listing.inode, subdirectories);
}

unsigned ReadAheadWorkersRunning() {
  return read_ahead != nullptr ? read_ahead->Workers() : 0;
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
  // A small directory is moved up in place, as smaller arrays would hardly
  // be smaller; so is one of ordinary size near the top, where few levels
  // hold such room, and its arrays go on to serve later listings (fresh
  // ones would be allocated, and grown by whoever reads into them next).
  // A larger one, or one deeper down, goes to fresh arrays of exactly the
  // kept size, since the descent holds them while it walks the whole
  // subtree. In place, entries and names only move towards the start, so
  // none is overwritten before it has moved.
  bool in_place = (listing.names.capacity() <= kSmallNameBytes &&
                   listing.entries.capacity() <= kSmallEntries) ||
                  (listing.names.capacity() <= kSpareNameBytes &&
                   listing.entries.capacity() <= kSpareEntries &&
                   live.size() <= kRoomyLevels);
  ListingArray<char> names;
  ListingArray<ListingEntry> entries;
  char* names_to = listing.names.data();
  ListingEntry* entries_to = listing.entries.data();
  if (!in_place) {
    names.ReserveExactly(name_bytes);
    entries.ReserveExactly(count);
    names_to = names.Extend(name_bytes);
    entries_to = entries.Extend(count);
  }
  std::size_t offset = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    ListingEntry entry = listing.entries[i];
    if (!MayBeDirectory(entry.type)) continue;
    std::memmove(names_to + offset, listing.NameOf(entry), entry.name_length + 1u);
    entry.name_offset = static_cast<std::uint32_t>(offset);
    offset += entry.name_length + 1u;
    entries_to[kept++] = entry;
  }
  if (in_place) {
    listing.names.clear();
    listing.names.Extend(name_bytes);
    listing.entries.clear();
    listing.entries.Extend(count);
  } else {
    listing.names.swap(names);
    listing.entries.swap(entries);
  }
}

int StatListingEntry(const Listing& listing, const char* name,
                     bool follow_links, struct stat& info) {
  Route route;
  if (!RouteTo(listing, name, route)) return ENAMETOOLONG;
  int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
  return fstatat(route.base, route.relative, &info, flags) == 0 ? 0 : errno;
}

}  // namespace ferrit::platform::posix
