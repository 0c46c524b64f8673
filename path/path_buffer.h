// Path text, the separators of paths and lists, and the trailing separator.
// A path has no length limit: a PathBuffer holds its text on the heap, in
// room that grows with it and is kept when the text shrinks, so a buffer
// reused for many paths costs the longest of them, once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/profile.h"

namespace ferrit {

inline constexpr char kListSeparator = ';';
inline constexpr char kPathSeparator = platform::kPathSeparator;
inline constexpr const char* kDefaultSearchSpec = "*.*";

class PathBuffer {
 public:
  PathBuffer() = default;
  explicit PathBuffer(std::string_view text) : text_(text) {}

  const char* c_str() const { return text_.c_str(); }
  std::string_view view() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char back() const { return text_.empty() ? '\0' : text_.back(); }

  void Clear() { text_.clear(); }
  // Shortens the text to `length` characters; longer lengths are ignored.
  void Truncate(std::size_t length) {
    if (length < text_.size()) text_.resize(length);
  }
  void Assign(std::string_view text) { text_.assign(text); }
  void Append(std::string_view text) { text_.append(text); }
  void Append(char c) { text_.push_back(c); }

  // For the layers that write the text themselves.
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Appends one separator unless the path is empty or already ends in one.
void EnsureTrailingSeparator(PathBuffer& path);
// Removes one trailing separator, if there is one.
void RemoveTrailingSeparator(PathBuffer& path);

}  // namespace ferrit
