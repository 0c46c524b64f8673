// Every setting taken from the command line, with its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "report/path_display_mode.h"

namespace ferrit {

struct RunSettings {
  std::optional<std::string> root_text;
  std::optional<std::string> search_spec;
  std::optional<std::string> env_var_name;
  bool roots_option_given = false;
  bool env_option_given = false;
  bool cwd_option_given = false;
  bool recurse_environment = false;
  bool suppress_recursion = false;
  bool show_roots = false;
  bool verbose = true;
  bool show_version = false;
  bool mark_directories = false;
  bool search_directories = false;
  bool search_files = false;
  PathDisplayMode display_mode = FullPath;
  std::uint32_t match_limit = 0xFFFFFFFFu;
  // --print0: every line written to standard output ends in a NUL byte, so
  // that names holding a line feed pass through pipes intact.
  bool end_lines_with_nul = false;

  friend bool operator==(const RunSettings&, const RunSettings&) = default;
};

}  // namespace ferrit
