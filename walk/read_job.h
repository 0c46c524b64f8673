// One directory to read, and what reading it found: the unit of work that
// the walk reads itself or hands to a reader.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "walk/subdirectory_list.h"

namespace ferrit::walk {

using Clock = std::chrono::steady_clock;

enum class ReadOutcome : std::uint8_t {
  NotRead,
  Read,           // opened and listed
  Refused,        // could not be opened as the directory wanted, or read
  Scarce,         // short of descriptors or memory to open it (`opened` says which)
  Withdrawn,      // taken back from the reader before it began
};

struct ReadJob {
  // What to read, set before the job is read. `parent` stays open until
  // the job is handed back.
  const platform::Directory* parent = nullptr;  // null: a root, named by `name`
  std::string name;
  platform::DirectoryIdentity expected;
  platform::SubdirectoryMatch match = platform::SubdirectoryMatch::Listed;
  platform::ListingUse use = platform::ListingUse::EntriesAndSubdirectories;
  // The enumerations the walk will make of it, which a reader ahead of the
  // walk runs with the listing where the system matches the patterns
  // (Windows). Not owned; none: only the listing is read.
  const platform::EnumerationPlan* plan = nullptr;

  // What the read found.
  ReadOutcome outcome = ReadOutcome::NotRead;
  platform::OpenResult opened = platform::OpenResult::Refused;
  platform::Directory directory;
  platform::Listing listing;
  SubdirectoryList subdirectories;
  Clock::time_point read_at;

  // The reader's: who reads a submitted job (the first to claim it), and
  // the list of jobs handed back.
  std::atomic<std::uint8_t> claim{0};
  ReadJob* next_done = nullptr;

  // Ready to be read again: the results dropped, the room kept.
  void Reset() {
    outcome = ReadOutcome::NotRead;
    directory.Close();
    listing.Clear();
    subdirectories.clear();
    claim.store(0, std::memory_order_relaxed);
    next_done = nullptr;
  }
  std::size_t bytes() const { return listing.bytes() + subdirectories.bytes(); }
};

// Whether a job is read for the walk, which waits for it, or ahead of it.
// The walk makes its own enumerations of what it reads itself, pattern by
// pattern as it searches them, so a search that its match limit ends makes
// no more of them than it needs.
enum class ReadFor : std::uint8_t { Walk, Ahead };

// Opens, checks and reads the job's directory on the calling thread.
void RunReadJob(ReadJob& job, platform::ReadBuffer& buffer, ReadFor read_for);

}  // namespace ferrit::walk
