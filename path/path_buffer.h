// Fixed-capacity path text, the separators of paths and lists, and the
// trailing separator. Every path lives in a PathBuffer inside its owner: no
// path is ever put on the heap, and no write can pass the end of the buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/profile.h"

namespace ferrit {

inline constexpr char kListSeparator = ';';
inline constexpr char kPathSeparator = platform::kPathSeparator;
inline constexpr const char* kDefaultSearchSpec = "*.*";

class PathBuffer {
 public:
  static constexpr std::size_t kCapacity = platform::kPathCapacity;

  PathBuffer() { text_[0] = '\0'; }
  PathBuffer(const PathBuffer& other) { Assign(other.view()); }
  PathBuffer& operator=(const PathBuffer& other) {
    if (this != &other) Assign(other.view());
    return *this;
  }

  const char* c_str() const { return text_; }
  std::string_view view() const { return {text_, length_}; }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  char back() const { return length_ == 0 ? '\0' : text_[length_ - 1]; }

  void Clear() { Truncate(0); }
  // Shortens the text to `length` characters; longer lengths are ignored.
  void Truncate(std::size_t length) {
    if (length < length_) {
      length_ = length;
      text_[length_] = '\0';
    }
  }
  // Each of these leaves the buffer unchanged and returns false when the
  // result would not fit.
  bool Assign(std::string_view text) {
    if (text.size() >= kCapacity) return false;
    std::memcpy(text_, text.data(), text.size());
    length_ = text.size();
    text_[length_] = '\0';
    return true;
  }
  bool Append(std::string_view text) {
    if (text.size() >= kCapacity - length_) return false;
    std::memcpy(text_ + length_, text.data(), text.size());
    length_ += text.size();
    text_[length_] = '\0';
    return true;
  }
  bool Append(char c) { return Append(std::string_view(&c, 1)); }

  // For platform calls that write the text themselves: the raw storage, and
  // the length they report once they are done.
  char* data() { return text_; }
  void SetLengthFromText() { length_ = std::strlen(text_); }

 private:
  std::size_t length_ = 0;
  char text_[kCapacity];
};

// Appends one separator unless the path is empty or already ends in one.
// False when there is no room.
bool EnsureTrailingSeparator(PathBuffer& path);
// Removes one trailing separator, if there is one.
void RemoveTrailingSeparator(PathBuffer& path);

}  // namespace ferrit
