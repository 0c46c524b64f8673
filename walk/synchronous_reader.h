// A reader without threads: every job is read on the walk's thread when it
// is submitted, and handed back at the walk's next look. With it the walk
// reads alone (one core, FERRIT_READ_AHEAD_WORKERS=0, threads refused), or,
// asked to read ahead, reads ahead in an order that tests can foresee.
#pragma once

#include "walk/reader.h"

namespace ferrit::walk {

class SynchronousReader final : public SystemReader {
 public:
  // `reads_ahead`: whether the walk may submit reads ahead of it (tests).
  explicit SynchronousReader(bool reads_ahead = false) : reads_ahead_(reads_ahead) {}

  void Submit(ReadJob& job) override;
  // A job is read as it is submitted: there is never one to take back, nor
  // one to abandon.
  bool Withdraw(ReadJob&) override { return false; }
  bool Abandon(ReadJob&, std::shared_ptr<void>) override { return false; }
  void ReadNow(ReadJob& job) override;
  ReadJob* TakeDone() override;
  void WaitForDone() override {}
  bool ReadsAhead() const override { return reads_ahead_; }
  unsigned Readers() const override { return 1; }
  void Retire(platform::Directory& directory) override { directory.Close(); }
  void CloseRetired(bool) override {}

 private:
  platform::ReadBuffer buffer_;
  ReadJob* done_ = nullptr;
  bool reads_ahead_;
};

}  // namespace ferrit::walk
