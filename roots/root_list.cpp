#include "roots/root_list.h"

#include <memory>

#include "path/list_splitter.h"
#include "path/path_buffer.h"
#include "path/path_text.h"
#include "platform/platform.h"

namespace ferrit {

std::string ReadEnvironmentValue(const char* name) {
  // Values that fit the inline buffer need no allocation for the read.
  char inline_buffer[256];
  std::size_t size = platform::GetEnvironmentValue(name, nullptr, 0) + 1;
  std::unique_ptr<char[]> heap_buffer;
  char* buffer = inline_buffer;
  if (size > sizeof inline_buffer) {
    heap_buffer.reset(new (std::nothrow) char[size]);
    if (!heap_buffer) return std::string();
    buffer = heap_buffer.get();
  }
  std::size_t length = platform::GetEnvironmentValue(name, buffer, size);
  // A value that grew between the two calls is not read half.
  if (length == 0 || length >= size) return std::string();
  return std::string(buffer, length);
}

namespace {

RootList Split(std::string_view source, char separator) {
  RootList roots;
  ListSplitter items(source, separator);
  std::string_view item;
  while (items.Next(item)) roots.emplace_back(item);
  return roots;
}

}  // namespace

RootList RootsFromText(std::string text) {
  return Split(ConvertForwardSlashes(std::move(text)), kListSeparator);
}

RootList RootsFromEnvironment(const char* name) {
  // Directory lists in the environment are written in the platform's own
  // form and stay as they are.
  return Split(ReadEnvironmentValue(name), platform::kEnvironmentListSeparator);
}

}  // namespace ferrit
