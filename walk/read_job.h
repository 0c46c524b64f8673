// One directory to read, and what reading it found: the unit of work that
// the walk reads itself or hands to a reader.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "walk/held_versions.h"
#include "walk/read_plan.h"
#include "walk/subdirectory_list.h"

namespace ferrit::walk {

using Clock = std::chrono::steady_clock;

enum class ReadOutcome : std::uint8_t {
  NotRead,
  Read,     // opened and listed
  Refused,  // could not be opened as the directory wanted, or read
  Scarce,   // short of descriptors or memory to open it (`opened` says which)
  // Another directory than the one listed held its name, also when checked
  // once more: the one listed cannot be reached.
  NotListed,
};

// What a reader pool is asked to do: read a job, close a directory the walk
// is done with, examine a part of a listing the walk read itself, or read a
// part of a large listing the walk reads. One
// queue carries them all (reader_pool.h).
struct PoolRequest {
  enum class Kind : std::uint8_t {
    Read,
    Close,
    Describe,
    ReadPart
  };
  explicit PoolRequest(Kind of) : kind(of) {}
  PoolRequest(const PoolRequest&) = delete;
  PoolRequest& operator=(const PoolRequest&) = delete;

  const Kind kind;
  // Who holds the request now: the pool's, its values drawn in
  // reader_pool.h.
  std::atomic<std::uint8_t> claim{0};
};

struct ReadJob : PoolRequest {
  ReadJob() : PoolRequest(Kind::Read) {}

  // What to read, set before the job is read. `parent` stays open until
  // the job is handed back.
  const platform::Directory* parent = nullptr;  // null: a root, named by `name`
  std::string name;
  platform::DirectoryIdentity expected;
  platform::SubdirectoryMatch match = platform::SubdirectoryMatch::Listed;
  platform::ListingUse use = platform::ListingUse::EntriesAndSubdirectories;
  // What a reader ahead of the walk prepares besides the listing: the
  // enumerations the walk will make of it, where the system matches the
  // patterns (Windows), the details of the entries they show (POSIX), and
  // their version column. Not owned; none: only the listing is read.
  const ReadPlan* plan = nullptr;

  // What the read found.
  ReadOutcome outcome = ReadOutcome::NotRead;
  // Of a root not opened: why, so far as the user must hear of it.
  platform::RootProblem root_problem = platform::RootProblem::None;
  platform::OpenResult opened = platform::OpenResult::Refused;
  platform::Directory directory;
  platform::Listing listing;
  SubdirectoryList subdirectories;
  HeldVersions versions;  // read ahead only
  // Whether `versions` holds the version column of every file the listing
  // holds a record of; a large listing read ahead leaves it to be shared
  // out when the walk takes it (kLeastEntriesToShareVersions).
  bool versions_held = false;
  // Read ahead: what a large listing left after its first block, to be read
  // in parts when the walk takes it (Reader::DescribeListing); until then
  // its entries are examined for nothing, and no subdirectory is listed.
  platform::ListingRest rest;
  Clock::time_point read_at;
  // What a read on another thread threw (memory ran out, say), for the walk
  // to throw again on its own thread; the job is then Refused.
  std::exception_ptr failure;

  // The reader's: the list of jobs handed back; and, for a read the walk
  // has abandoned, what the read touches, kept until it ends.
  ReadJob* next_done = nullptr;
  std::shared_ptr<void> keep_alive;

  // Ready to be read again: the results dropped, the room kept.
  void Reset() {
    outcome = ReadOutcome::NotRead;
    root_problem = platform::RootProblem::None;
    directory.Close();
    listing.Clear();
    subdirectories.clear();
    versions.clear();
    versions_held = false;
    rest = platform::ListingRest{};
    failure = nullptr;
    claim.store(0, std::memory_order_relaxed);
    next_done = nullptr;
    keep_alive.reset();
  }
  std::size_t bytes() const {
    return listing.bytes() + subdirectories.bytes() + versions.bytes();
  }
};

// Whether a job is read for the walk, which waits for it, or ahead of it.
// The walk makes its own enumerations of what it reads itself, pattern by
// pattern as it searches them, so a search that its match limit ends makes
// no more of them than it needs.
enum class ReadFor : std::uint8_t {
  Walk,
  Ahead
};

// A listing read ahead that holds records of this many entries or more
// leaves their version column to the walk, which shares it out among the
// readers in parts as it takes the listing (ReaderPool::DescribeListing):
// reading a file costs as much as examining many entries, and one reader
// alone with the files of a large directory holds up the walk. A chosen
// bound: below it, one part would be all there is.
inline constexpr std::size_t kLeastEntriesToShareVersions = 256;

// Examines the entries [first, last) of the job's listing, read and made
// room in (platform::PrepareHeldDetails), as its plan asks: their details,
// held in the listing (unless `details` is false: held already), and
// their version column, into `versions`. Parts that do not overlap may be
// examined at once on different threads.
void DescribeEntries(ReadJob& job, std::size_t first, std::size_t last,
                     HeldVersions& versions, bool details = true);

// Reads what the first block of a large listing left (platform::ListingRest)
// in parts, on several threads at once, and joins them to the listing.
class RestReader {
 public:
  virtual void ReadRest(const platform::Directory& directory, const platform::ListingRest& rest,
                        platform::Listing& listing) = 0;

 protected:
  ~RestReader() = default;
};

// Opens, checks and reads the job's directory on the calling thread; with
// `rest_reader`, a large listing's rest is read in parts. Read ahead, with
// `leave_rest`, a large listing is left after its first block (`rest`).
void RunReadJob(ReadJob& job, platform::ReadBuffer& buffer, ReadFor read_for,
                RestReader* rest_reader = nullptr, bool leave_rest = false);
// What a large listing read ahead left is read in parts, and the listing
// made what a whole one read ahead is, short of its details and version
// column (for DescribeListing to examine, as for one the walk read).
void ReadRestOfJob(ReadJob& job, RestReader& rest_reader);

// Reads the job ahead of the walk.
void ReadAhead(ReadJob& job, platform::ReadBuffer& buffer);
// In a handler: what the job's read threw is kept in it (`failure`), for the
// walk's thread, and the job is Refused.
void KeepFailure(ReadJob& job);
// ReadAhead, keeping what it throws.
void ReadAheadKeepingFailure(ReadJob& job, platform::ReadBuffer& buffer);

}  // namespace ferrit::walk
