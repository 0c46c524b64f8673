// For the bodies of LocalTimeTexts: the texts they keep, each in the slot
// its key falls on (the last key to fall on a slot holds it). Files changed
// together have times close together, so nearby seconds and days take
// distinct slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace ferrit::platform {

struct KeptText {
  std::uint8_t length = 0;
  char text[kLocalTimeTextCapacity] = {};

  std::string_view view() const { return {text, length}; }
  void Clear() { length = 0; }
  // The terminated text a service made in room of kLocalTimeTextCapacity.
  void Take() { length = static_cast<std::uint8_t>(std::strlen(text)); }
};
static_assert(kLocalTimeTextCapacity <= UINT8_MAX);

// The date and time texts of one second.
struct SecondTexts {
  KeptText date;
  KeptText time;
};

template <typename Texts, std::size_t kSlots>
class KeptSlots {
 public:
  // The slot of `key`; `kept` tells whether it holds the texts of that very
  // key, else the caller fills it.
  Texts& Claim(std::int64_t key, bool& kept) {
    Slot& slot = slots_[static_cast<std::uint64_t>(key) % kSlots];
    kept = slot.used && slot.key == key;
    slot.used = true;
    slot.key = key;
    return slot.texts;
  }

 private:
  struct Slot {
    bool used = false;
    std::int64_t key = 0;
    Texts texts;
  };
  std::array<Slot, kSlots> slots_;
};

}  // namespace ferrit::platform
