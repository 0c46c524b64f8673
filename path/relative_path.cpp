#include "path/relative_path.h"

#include <algorithm>

#include "path/path_compare.h"
#include "path/path_text.h"

namespace ferrit {
namespace {

bool HasDriveDesignator(std::string_view text) {
  return text.size() >= 2 && text[1] == ':';
}

}  // namespace

void RelativePath(std::string_view path, const char* base_text, std::string& out,
                  platform::PathStyle style) {
  if (base_text == nullptr || base_text[0] == '\0') {
    out.assign(path);
    return;
  }
  std::string_view base(base_text);

  // In Windows style two drive paths take '\'; otherwise a '/' anywhere
  // says the texts follow the POSIX convention. POSIX paths have '/' alone:
  // a '\' or a ':' there belongs to a name.
  char separator = '/';
  if (style == platform::PathStyle::Windows &&
      ((HasDriveDesignator(path) && HasDriveDesignator(base)) ||
       (path.find('/') == std::string_view::npos &&
        base.find('/') == std::string_view::npos)))
    separator = '\\';

  // The base as a directory: the text before its trailing separator (of
  // either kind in Windows style), then `separator`. Read in place, so no
  // copy is made of either text.
  std::string_view directory = base;
  if (IsPathSeparatorOf(directory.back(), style)) directory.remove_suffix(1);
  const std::size_t base_length = directory.size() + 1;
  auto base_at = [&](std::size_t at) {
    return at < directory.size() ? directory[at] : separator;
  };

  const bool fold = platform::PathsIgnoreCase(style);
  const std::size_t most = std::min(path.size(), base_length);
  std::size_t shared = 0;
  while (shared < most &&
         (fold ? FoldAsciiCase(path[shared]) == FoldAsciiCase(base_at(shared))
               : path[shared] == base_at(shared)))
    ++shared;
  // Whole segments only: Sub is no part of Subway.
  while (shared > 0 && !IsPathSeparatorOf(path[shared - 1], style)) --shared;
  if (shared == 0) {
    out.assign(path);
    return;
  }

  std::size_t levels = 0;
  for (std::size_t at = shared; at < base_length; ++at)
    levels += base_at(at) == separator;
  const std::string_view rest = path.substr(shared);
  out.clear();
  out.reserve(levels * 3 + rest.size());
  for (std::size_t i = 0; i < levels; ++i) {
    out += "..";
    out += separator;
  }
  out.append(rest);
}

}  // namespace ferrit
