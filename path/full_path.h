// Full paths: a name resolved against the current directory, the directory
// part of a search path, and the current directory itself.
#pragma once

#include <cstddef>
#include <string_view>

#include "path/path_buffer.h"

namespace ferrit {

// The full path of `name`, with one pair of enclosing double quotes taken
// off first (PATH on Windows quotes directories that hold blanks). Returns
// the length of the path written to `buffer`, 0 on failure, or a value not
// less than `capacity` when it does not fit. `last_component` points at the
// start of the last component, or is null when the path ends in a
// separator.
std::size_t ResolveFullPath(const char* name, std::size_t capacity,
                            char* buffer, char** last_component);

// Resolves `name` into `path`; false, with `path` empty, when it fails or
// does not fit.
bool ResolveFullPath(const char* name, PathBuffer& path);

// The full path of the directory that holds the last component of
// `search_path` (a directory, a separator and a pattern), ending in a
// separator; false when it fails or does not fit.
bool ResolveEnclosingDirectory(const char* search_path, PathBuffer& directory);

// The process's current directory; false, with `path` empty, when it cannot
// be read or does not fit.
bool ReadCurrentDirectory(PathBuffer& path);

// The text between one pair of enclosing double quotes, when `text` is just
// that, otherwise `text` itself.
std::string_view StripEnclosingQuotes(std::string_view text);

}  // namespace ferrit
