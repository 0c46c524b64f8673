#include "path/full_path.h"

#include "path/path_text.h"
#include "platform/platform.h"

namespace ferrit {

bool ResolveFullPath(const char* name, std::string& full,
                     std::size_t* last_component) {
  std::string_view text(name);
  std::string_view inner = StripEnclosingQuotes(text);
  // A name of just two quotes has nothing inside, so it is passed on with them.
  if (inner.size() != text.size() && !inner.empty()) {
    // Resolved without its quotes, terminated for the platform.
    return platform::GetFullPath(std::string(inner).c_str(), full, last_component);
  }
  return platform::GetFullPath(name, full, last_component);
}

bool ResolveFullPath(const char* name, PathBuffer& path) {
  return ResolveFullPath(name, path.text());
}

bool ResolveEnclosingDirectory(const char* search_path, PathBuffer& directory) {
  // Where the last component is a name or a pattern, the directory before it
  // alone is resolved: resolved with it, a name that Windows reserves for a
  // device ("nul", "com1.txt") makes the whole path the device's ("\\.\nul").
  // A last component of dots and spaces alone ("..") may move the
  // directory, and is resolved with the rest.
  std::string_view text(search_path);
  std::size_t cut = text.size();
  while (cut > 0 && !IsPathSeparatorOf(text[cut - 1], platform::kNativeStyle)) --cut;
  if (cut > 0 && text.find_first_not_of(". ", cut) != std::string_view::npos) {
    if (!ResolveFullPath(std::string(text.substr(0, cut)).c_str(), directory.text()))
      return false;
    EnsureTrailingSeparator(directory);
    return true;
  }
  std::size_t last_component = std::string::npos;
  if (!ResolveFullPath(search_path, directory.text(), &last_component)) return false;
  directory.Truncate(last_component);
  return true;
}

bool ReadCurrentDirectory(PathBuffer& path) {
  return platform::ReadCurrentDirectory(path.text());
}

std::string_view StripEnclosingQuotes(std::string_view text) {
  // The length test keeps a lone quote from counting as both ends; the search rejects text with a
  // further quote inside, such as "a"b".
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
      text.find('"', 1) == text.size() - 1)
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace ferrit
