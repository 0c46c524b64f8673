#include "roots/root_list.h"

#include <memory>

#include "platform/platform.h"
#include "search/list_splitter.h"
#include "search/path_buffer.h"

namespace ferrit {

std::string ConvertForwardSlashes(std::string text, platform::PathStyle style) {
  if (platform::ConvertsForwardSlashes(style))
    for (char& c : text)
      if (c == '/') c = platform::PathSeparatorOf(style);
  return text;
}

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

RootList BuildRootList(const RunSettings& settings) {
  std::string source;
  char separator = kListSeparator;
  if (settings.env_option_given) {
    // Directory lists in the environment are written in the platform's own
    // form and stay as they are.
    source = ReadEnvironmentValue(settings.env_var_name->c_str());
    separator = platform::kEnvironmentListSeparator;
  } else {
    if (settings.root_text && !settings.root_text->empty()) {
      source = *settings.root_text;
    } else {
      PathBuffer current;
      std::size_t length =
          platform::ReadCurrentDirectory(PathBuffer::kCapacity, current.data());
      // The current directory always fits; "." names it if it ever does not.
      if (length == 0 || length >= PathBuffer::kCapacity) {
        source.assign(1, '.');
      } else {
        current.SetLengthFromText();
        source = std::string(current.view());
      }
    }
    source = ConvertForwardSlashes(std::move(source));
  }
  RootList roots;
  ListSplitter items(source, separator);
  std::string_view item;
  while (items.Next(item)) roots.emplace_back(item);
  return roots;
}

}  // namespace ferrit
