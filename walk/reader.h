// Who reads directories for the walk: a pool of threads (reader_pool.h), or
// the walk's own thread (synchronous_reader.h). Both serve the one thread
// that walks, and hand every job submitted back to it exactly once.
#pragma once

#include "walk/read_job.h"

namespace ferrit::walk {

class Reader {
 public:
  virtual ~Reader() = default;

  // Starts reading `job`; its parent stays open until it is handed back.
  virtual void Submit(ReadJob& job) = 0;
  // Takes a submitted job back before anyone has begun to read it: true
  // when no one will (the job is still handed back, as Withdrawn).
  virtual bool Withdraw(ReadJob& job) = 0;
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
};

}  // namespace ferrit::walk
