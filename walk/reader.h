// Who reads directories for the walk: a pool of threads (reader_pool.h), or
// the walk's own thread (synchronous_reader.h). Both serve the one thread
// that walks, and hand every job submitted back to it exactly once, unless
// the walk abandons it.
//
// The reader is also all that the planner (read_ahead_planner.h) learns of
// the system: the time, and what a read found beyond its listing. So a test
// scripts each of the planner's rules with a reader of its own.
#pragma once

#include <memory>

#include "walk/read_job.h"

namespace ferrit::walk {

class Reader {
 public:
  virtual ~Reader() = default;

  // Starts reading `job`; its parent stays open until it is handed back.
  virtual void Submit(ReadJob& job) = 0;
  // Takes a submitted job back before anyone has begun to read it: true
  // when no one will (the job is still handed back, NotRead).
  virtual bool Withdraw(ReadJob& job) = 0;
  // The walk ends and will not wait for `job`, which a reader has begun
  // (Withdraw was false): true when the read goes on, and the job is never
  // handed back; `keep` owns what the read touches, the job included, and
  // is kept until the read ends. False when the read has already ended, or
  // was never begun: the job is handed back at once.
  virtual bool Abandon(ReadJob& job, std::shared_ptr<void> keep) = 0;
  // Reads `job` on the calling thread, at once.
  virtual void ReadNow(ReadJob& job) = 0;
  // The jobs handed back since the last call, linked by next_done; null
  // when there are none.
  virtual ReadJob* TakeDone() = 0;
  // Returns once a job submitted and not yet taken is handed back (at once
  // when one is already waiting).
  virtual void WaitForDone() = 0;
  // Whether reading goes on beside the walk: without, nothing is read
  // ahead.
  virtual bool ReadsAhead() const = 0;
  // How many jobs it reads at once, at most.
  virtual unsigned Readers() const = 0;
  // The walk is done with `directory`: it is closed, here or on another
  // thread, and empty on return.
  virtual void Retire(platform::Directory& directory) = 0;
  // Closes, before it returns, whatever Retire has not closed yet: a search
  // ends, or, with `short_of_descriptors`, the process has no descriptor
  // left (and Retire closes at once from then on).
  virtual void CloseRetired(bool short_of_descriptors) = 0;
  // The walk takes `job`, read by itself or ahead of it: what is left of a
  // large listing read ahead is read (ReadJob::rest), and what is left to
  // examine of its entries for what the search will show of them (held
  // details of a listing the walk read, the version column a large one
  // read ahead left) is examined, the work shared with idle readers where
  // the listing is large: the listing's enumerations wait for each part as
  // they reach it (platform::Listing::AwaitHeld). Where no one
  // reads beside the walk, nothing: its enumerations examine each entry as
  // they hand it out.
  virtual void DescribeListing(ReadJob&) {}
  // The walk is done with the entries of the listing DescribeListing took
  // last, or ends: whatever is still being examined of them is waited for.
  virtual void FinishDescribing() {}

  // The time, on the clock of every job's read_at.
  virtual Clock::time_point Now() const = 0;
  // Whether the name of `job`, read, still leads in its parent to the
  // directory it read.
  virtual bool StillNames(const ReadJob& job) const = 0;
  // Whether the directory `job` read is the top of a mount.
  virtual bool MountRoot(const ReadJob& job) const = 0;
};

// A reader of the real system.
class SystemReader : public Reader {
 public:
  Clock::time_point Now() const final { return Clock::now(); }
  bool StillNames(const ReadJob& job) const final {
    return job.parent != nullptr &&
           platform::StillNames(*job.parent, job.name.c_str(), job.directory);
  }
  bool MountRoot(const ReadJob& job) const final { return job.directory.mount_root(); }
};

}  // namespace ferrit::walk
