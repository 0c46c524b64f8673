#include "path/full_path.h"

#include <cstring>

#include "platform/platform.h"

namespace ferrit {
namespace {

// Takes a platform length result into `path`: false, with `path` empty,
// for a failure or a text that did not fit.
bool AdoptLength(std::size_t length, PathBuffer& path) {
  if (length == 0 || length >= PathBuffer::kCapacity) {
    path.data()[0] = '\0';
    path.SetLengthFromText();
    return false;
  }
  path.SetLengthFromText();
  return true;
}

}  // namespace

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
  return AdoptLength(
      ResolveFullPath(name, PathBuffer::kCapacity, path.data(), nullptr), path);
}

bool ResolveEnclosingDirectory(const char* search_path, PathBuffer& directory) {
  char* last_component = nullptr;
  std::size_t length = ResolveFullPath(search_path, PathBuffer::kCapacity,
                                       directory.data(), &last_component);
  if (length > 0 && length < PathBuffer::kCapacity && last_component != nullptr)
    *last_component = '\0';
  return AdoptLength(length, directory);
}

bool ReadCurrentDirectory(PathBuffer& path) {
  return AdoptLength(
      platform::ReadCurrentDirectory(PathBuffer::kCapacity, path.data()), path);
}

std::string_view StripEnclosingQuotes(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
      text.find('"', 1) == text.size() - 1)
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace ferrit
