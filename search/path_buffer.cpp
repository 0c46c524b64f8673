/*
 * Resolves names to full paths and adjusts separators and quotes on path texts. The overload that
 * fills a PathBuffer goes through the raw-buffer one, which strips enclosing quotes before it asks
 * the platform. The text is written directly into the buffer, so its length is set from the text
 * afterwards.
 */
#include "search/path_buffer.h"

#include "platform/platform.h"

namespace ferrit {

std::size_t ResolveFullPath(const char* name, std::size_t capacity,
                            char* buffer, char** last_component) {
  std::string_view text(name);
  std::string_view inner = StripEnclosingQuotes(text);
  if (inner.size() != text.size() && !inner.empty()) {
    // Resolve the text without its quotes. Copied into a buffer of its own
    // so that the platform sees a terminated text.
    char unquoted[PathBuffer::kCapacity];
    if (inner.size() < sizeof unquoted) {
      std::memcpy(unquoted, inner.data(), inner.size());
      unquoted[inner.size()] = '\0';
      return platform::GetFullPath(unquoted, capacity, buffer, last_component);
    }
  }
  return platform::GetFullPath(name, capacity, buffer, last_component);
}

bool ResolveFullPath(const char* name, PathBuffer& path) {
  std::size_t length =
      ResolveFullPath(name, PathBuffer::kCapacity, path.data(), nullptr);
  // Zero or a length that leaves no room for the terminator counts as failure, and the path is
  // then left empty.
  if (length == 0 || length >= PathBuffer::kCapacity) {
    path.data()[0] = '\0';
    path.SetLengthFromText();
    return false;
  }
  path.SetLengthFromText();
  return true;
}

bool EnsureTrailingSeparator(PathBuffer& path) {
  if (path.empty() || path.back() == kPathSeparator) return true;
  return path.Append(kPathSeparator);
}

void RemoveTrailingSeparator(PathBuffer& path) {
  if (path.back() == kPathSeparator) path.Truncate(path.size() - 1);
}

bool IsDotsName(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string_view StripEnclosingQuotes(std::string_view text) {
  // The closing quote must be the first one after the opening: "a" loses its quotes, but "a";"b"
  // stays whole.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
      text.find('"', 1) == text.size() - 1)
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace ferrit
