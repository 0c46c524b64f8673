// Splits a text at a one-character separator into its non-empty items, left
// to right. Leading, trailing and repeated separators yield nothing; items
// are not trimmed. The items are views into the text, which must outlive
// the splitter.
#pragma once

#include <string_view>

namespace ferrit {

class ListSplitter {
 public:
  ListSplitter(std::string_view text, char separator)
      : rest_(text), separator_(separator) {}

  // The next item, or false when there is none.
  bool Next(std::string_view& item) {
    while (!rest_.empty()) {
      std::size_t end = rest_.find(separator_);
      if (end == std::string_view::npos) end = rest_.size();
      item = rest_.substr(0, end);
      rest_.remove_prefix(end == rest_.size() ? end : end + 1);
      if (!item.empty()) return true;
    }
    return false;
  }

 private:
  std::string_view rest_;
  char separator_;
};

}  // namespace ferrit
