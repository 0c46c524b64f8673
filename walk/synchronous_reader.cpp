#include "walk/synchronous_reader.h"

namespace ferrit::walk {

// What the read throws reaches the walk as it would from a reader thread,
// once the planner has taken the job back.
void SynchronousReader::Submit(ReadJob& job) {
  ReadAheadKeepingFailure(job, buffer_);
  job.next_done = done_;
  done_ = &job;
}

void SynchronousReader::ReadNow(ReadJob& job) {
  RunReadJob(job, buffer_, ReadFor::Walk);
}

ReadJob* SynchronousReader::TakeDone() {
  ReadJob* done = done_;
  done_ = nullptr;
  return done;
}

}  // namespace ferrit::walk
