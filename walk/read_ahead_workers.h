// How many threads read ahead of the walk, and the readers of one run.
#pragma once

#include <memory>

#include "walk/reader.h"
#include "walk/reader_pool.h"
#include "walk/synchronous_reader.h"

namespace ferrit::walk {

// The pool's mode for this process: FERRIT_READ_AHEAD_WORKERS when it holds
// a number (at most 64; 0 keeps the walk on its own thread), both counts;
// otherwise the rule in the .cpp. `limited`: a match limit may end the
// search before the walk is done.
PoolMode ReadAheadWorkers(bool limited = false);

// The readers of one run, shared by the searches of all its roots: a pool
// of threads, started as the work asks for them; with none, the walk reads
// alone.
class RunReaders {
 public:
  explicit RunReaders(const PoolMode& mode);
  Reader& reader() { return pool_ != nullptr ? static_cast<Reader&>(*pool_) : alone_; }

 private:
  std::unique_ptr<ReaderPool> pool_;
  SynchronousReader alone_;
};

}  // namespace ferrit::walk
