// Ownership of blocks taken from the process heap through the platform.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace ferrit {

struct HeapBlockRelease {
  void operator()(void* block) const { platform::HeapRelease(block); }
};

template <typename T>
using HeapBlock = std::unique_ptr<T, HeapBlockRelease>;

}  // namespace ferrit
