// The version texts of the files that a listing read ahead holds, read by
// the reader along with it, so that the walk's thread neither opens nor
// reads a file for a version column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ferrit::walk {

class HeldVersions {
 public:
  // The longest version text, "65535.65535.65535.65535", and its zero.
  static constexpr std::size_t kTextCapacity = 24;

  void clear() { held_.clear(); }
  bool empty() const { return held_.empty(); }
  std::size_t bytes() const { return held_.capacity() * sizeof(Held); }

  // Adds the text of the held record `index` (empty: the file has none);
  // indexes come in rising order.
  void Add(std::uint32_t index, const char* text) {
    Held& held = held_.emplace_back();
    held.index = index;
    std::strncpy(held.text, text, kTextCapacity - 1);
    held.text[kTextCapacity - 1] = '\0';
  }

  // Adds what `other` holds, whose indexes all follow this one's.
  void Append(const HeldVersions& other) {
    held_.insert(held_.end(), other.held_.begin(), other.held_.end());
  }

  // The text held for the record `index`; null when none was read (the
  // caller then reads the file itself).
  const char* Find(std::uint32_t index) const {
    std::size_t low = 0;
    std::size_t high = held_.size();
    while (low < high) {
      std::size_t middle = low + (high - low) / 2;
      if (held_[middle].index < index)
        low = middle + 1;
      else
        high = middle;
    }
    return low < held_.size() && held_[low].index == index ? held_[low].text : nullptr;
  }

 private:
  struct Held {
    std::uint32_t index;
    char text[kTextCapacity];
  };
  std::vector<Held> held_;
};

}  // namespace ferrit::walk
