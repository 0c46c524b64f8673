// Directories the walk is done with, closed a batch at a time: a batch
// costs the system fewer calls than a close for each (CloseDirectories).
// It holds descriptors meanwhile, so it is small, and smaller still where
// the process may hold few.
#pragma once

#include <algorithm>
#include <cstddef>

#include "platform/platform.h"

namespace ferrit::walk {

class ClosingBatch {
 public:
  static constexpr std::size_t kMost = 16;

  // How many to close together where the process may hold `limit`
  // descriptors: 1, closing each at once, where it may hold fewer than 128.
  static std::size_t Together(std::size_t limit) {
    return std::clamp<std::size_t>(limit / 64, 1, kMost);
  }

  ClosingBatch() = default;
  ClosingBatch(const ClosingBatch&) = delete;
  ClosingBatch& operator=(const ClosingBatch&) = delete;
  ~ClosingBatch() { Close(); }

  // Takes `directory` over, if open, leaving it empty: true once the batch
  // holds `together` (so with 1, at once), to be closed.
  bool Add(platform::Directory& directory, std::size_t together) {
    if (!directory.is_open()) return false;
    directories_[count_++] = std::move(directory);
    directory.Close();
    return count_ >= std::min(together, kMost);
  }
  void Close() {
    platform::CloseDirectories(directories_, count_);
    count_ = 0;
  }
  std::size_t size() const { return count_; }

 private:
  platform::Directory directories_[kMost];
  std::size_t count_ = 0;
};

}  // namespace ferrit::walk
