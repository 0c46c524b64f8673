// Full paths: a name resolved against the current directory, the directory
// part of a search path, and the current directory itself; of any length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "path/path_buffer.h"

namespace ferrit {

// The full path of `name` into `full`, with one pair of enclosing double
// quotes taken off first (PATH on Windows quotes directories that hold
// blanks). False, with `full` empty, on failure. `last_component`, when
// given, is the offset of the last component in `full`, or
// std::string::npos when the path ends in a separator.
bool ResolveFullPath(const char* name, std::string& full,
                     std::size_t* last_component = nullptr);

// Resolves `name` into `path`; false, with `path` empty, when it fails.
bool ResolveFullPath(const char* name, PathBuffer& path);

// The full path of the directory that holds the last component of
// `search_path` (a directory, a separator and a pattern), ending in a
// separator; false, with `directory` empty, when it fails.
bool ResolveEnclosingDirectory(const char* search_path, PathBuffer& directory);

// The process's current directory; false, with `path` empty, when it cannot
// be read.
bool ReadCurrentDirectory(PathBuffer& path);

// The text between one pair of enclosing double quotes, when `text` is just
// that, otherwise `text` itself.
std::string_view StripEnclosingQuotes(std::string_view text);

}  // namespace ferrit
