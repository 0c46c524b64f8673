// A reader without threads: every job is read on the walk's thread when it
// is submitted, and handed back at the walk's next look. With it the walk
// reads alone (one core, FERRIT_READ_AHEAD_WORKERS=0, threads refused), or,
// asked to read ahead, reads ahead in an order that tests can foresee.
#pragma once

#include "walk/closing_batch.h"
#include "walk/reader.h"

namespace ferrit::walk {

class SynchronousReader final : public Reader {
 public:
  // `reads_ahead`: whether the walk may submit reads ahead of it (tests).
  explicit SynchronousReader(bool reads_ahead = false) : reads_ahead_(reads_ahead) {}

  void Submit(ReadJob& job) override;
  bool Withdraw(ReadJob& job) override;
  void ReadNow(ReadJob& job) override;
  ReadJob* TakeDone() override;
  void WaitForDone() override {}
  bool ReadsAhead() const override { return reads_ahead_; }
  unsigned Readers() const override { return 1; }
  void Retire(platform::Directory& directory) override;
  void CloseRetired(bool short_of_descriptors) override;

 private:
  platform::ReadBuffer buffer_;
  ReadJob* done_ = nullptr;
  bool reads_ahead_;
  ClosingBatch retired_;
  std::size_t retire_together_ = ClosingBatch::Together(platform::DescriptorLimit());
};

}  // namespace ferrit::walk
