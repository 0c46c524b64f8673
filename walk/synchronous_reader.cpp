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

void SynchronousReader::Retire(platform::Directory& directory) {
  if (retired_.Add(directory, retire_together_)) retired_.Close();
}

// Short of descriptors once, it closes each at once from then on.
void SynchronousReader::CloseRetired(bool short_of_descriptors) {
  if (short_of_descriptors) retire_together_ = 1;
  retired_.Close();
}

}  // namespace ferrit::walk
