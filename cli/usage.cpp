#include "cli/usage.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/build_config.h"
#include "cli/tool_version.h"
#include "platform/platform.h"

namespace ferrit {

namespace {

constexpr const char* kUsageText =
    "    where:\n\n"
    "    -d             - displays the search root path(s)\n"
    "    -e<env-var>    - searches in the directories specified in the environment variable <env-var>\n"
    "    -f             - shows the filename and extension only\n"
    "    -F             - shows the full path; (default) \n"
    "    -h             - searches from the roots of all drives on the system\n"
    "    -i             - searches in the directories specified in the INCLUDE environment variable\n"
    "    -l             - searches in the directories specified in the LIB environment variable\n"
    "    -m             - mark directories with a trailing path separator\n"
    "    -p             - searches in the Windows paths (the directories specified in the PATH environment variable)\n"
    "    -r<root-paths> - searches from the given root path(s), separated by ';', e.g.\n"
    "                       -r\"c:\\windows;x:\\bin\"\n"
    "    -R             - suppresses recursive search\n"
    "    -s             - succinct output. Prints path only\n"
    "    -t             - trims path relative to the current directory\n"
    "    -T             - trims path relative to the root directory(ies) specified for the search(es)\n"
    "    -u             - recursive search. (Default except for environment variable searches.)\n"
    "    -v             - verbose output. Prints time, attributes, size and path; (default)\n"
    "    -V             - displays the version information, if any, for the file. Suppressed by -s\n"
    "    -w             - searches from the current working directory\n"
    "    -x             - summarises the file extensions\n"
    "    --dirs         - search for directories\n"
    "    --directories  - search for directories\n"
    "    --files        - search for files; (default if --files and --dir(ectorie)s not specified)\n"
    "    <N>            - maximum number of matches to be reported, e.g. -1 returns only the first match\n"
    "    <search-spec>  - one or more file search specifications, separated by ';',\n"
    "                     eg.\n"
    "                       \"*.exe\"\n"
    "                       \"myfile.ext\"\n"
    "                       \"*.exe;*.dll\"\n"
    "                       \"*.xl?;report.*\"\n"
    "\n";

constexpr const char* kProgramName = "ferrit";

}  // namespace

void WriteUsage(std::FILE* stream, const OutsideTextForm& form, const char* error,
                TextSpan error_argument, int bad_index, int argc,
                const char* const* argv) {
  auto shown = [&form](std::string_view text) {
    std::string result;
    form.Append(text, result);
    return result;
  };
  std::fputs("\n", stream);
  std::fprintf(stream, "  %s %s Tool, v%d.%d.%d.%04d\n", "Quellmark Software",
               "File Searching", ToolVersion.major, ToolVersion.minor,
               ToolVersion.revision, ToolVersion.build);
  std::fputs("\n", stream);
  std::fputs("    incorporating Velmora technology\n", stream);
  std::fputs("\n", stream);
  if (error != nullptr) {
    const std::string_view text(error);
    const std::size_t begin = std::min(error_argument.begin, text.size());
    const std::size_t size = std::min(error_argument.size, text.size() - begin);
    const std::string message = std::string(text.substr(0, begin)) +
                                shown(text.substr(begin, size)) +
                                std::string(text.substr(begin + size));
    std::fprintf(stream, "  Error: %s\n", message.c_str());
    std::fputs("\n", stream);
  }
  if (bad_index > 0 && bad_index < argc) {
    std::fprintf(stream, "  First invalid argument #%d: %s\n", bad_index,
                 shown(argv[bad_index]).c_str());
    std::fputs("  Arguments were (first bad marked *):\n\n", stream);
    for (int index = 1; index < argc; ++index)
      std::fprintf(stream, "  %s%s\n", index == bad_index ? "* " : "  ",
                   shown(argv[index]).c_str());
    std::fputs("\n", stream);
  }
  std::fprintf(stream,
               "  USAGE 1: %s [{-w | -r<root-paths> | -p | -i | -l | -e<env-var> | -h}] "
               "[-u] [-d] [-<N>] [{<--dirs> | <--directories>}] | [<--files>] "
               "[{-v | -s}] [-f | -F | | -t | -T] [-V] [<root-paths>] <search-spec>\n",
               kProgramName);
  std::fputs(kUsageText, stream);
  std::fprintf(stream, "  USAGE 2: %s -?\n", kProgramName);
  std::fputs("\n", stream);
  std::fputs("    Displays this help\n", stream);
  std::fputs("\n", stream);
  std::fprintf(stream, "  Contact %s\n", "Quellmark Software (Pty) Ltd");
  std::fprintf(stream, "    at \"%s\",\n", FERRIT_MAKER_WEB);
  std::fprintf(stream, "    or, via email, at \"%s\"\n", FERRIT_MAKER_EMAIL);
  std::fputs("\n", stream);
  std::fputs("  Contact Velmora\n", stream);
  std::fprintf(stream, "    at \"%s\",\n", FERRIT_EDITION_WEB);
  std::fprintf(stream, "    or, via email, at \"%s\"\n", FERRIT_EDITION_EMAIL);
}

void PrintUsage(const char* error, TextSpan error_argument, int bad_index,
                int argc, const char* const* argv) {
  const bool to_error = error != nullptr;
  WriteUsage(to_error ? stderr : stdout,
             OutsideTextForm::Of(to_error ? platform::StandardStream::Error
                                          : platform::StandardStream::Output),
             error, error_argument, bad_index, argc, argv);
}

bool PrintVersionNumber() {
  char line[64];
  int length = std::snprintf(line, sizeof line, "%d.%d.%d.%d\r\n",
                             ToolVersion.major, ToolVersion.minor,
                             ToolVersion.revision, ToolVersion.build);
  std::string cause;
  if (platform::WriteStandardStream(platform::StandardStream::Output, line,
                                    static_cast<std::size_t>(length), cause))
    return true;
  ReportLostOutput(cause.c_str());
  return false;
}

void ReportLostOutput(const char* cause) {
  std::fprintf(stderr, "%s: cannot write results: %s\n", kProgramName, cause);
}

}  // namespace ferrit
