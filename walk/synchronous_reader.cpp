#include "walk/synchronous_reader.h"

namespace ferrit::walk {

void SynchronousReader::Submit(ReadJob& job) {
  RunReadJob(job, buffer_, ReadFor::Ahead);
  job.next_done = done_;
  done_ = &job;
}

// A job is read as it is submitted: there is never one to take back.
bool SynchronousReader::Withdraw(ReadJob&) { return false; }

void SynchronousReader::ReadNow(ReadJob& job) {
  RunReadJob(job, buffer_, ReadFor::Walk);
}

ReadJob* SynchronousReader::TakeDone() {
  ReadJob* done = done_;
  done_ = nullptr;
  return done;
}

}  // namespace ferrit::walk
