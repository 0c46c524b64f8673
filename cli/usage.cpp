#include "cli/usage.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/build_config.h"
#include "cli/tool_version.h"
#include "platform/platform.h"
#include "report/output.h"

namespace ferrit {

namespace {

// Appended as plain text and never used as a format, so a percent sign added here needs no
// doubling. An option added to or removed from ParseCommandLine needs its line changed here by
// hand.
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

// What --help adds to the usage report: the options the usage text leaves
// out, and the one that users of other tools take for help.
constexpr const char* kHelpOnlyText =
    "\n"
    "  Also:\n"
    "\n"
    "    --print0       - ends each output line with a NUL byte instead of a line end, e.g. for xargs -0\n"
    "    --             - ends the options: every argument after it is <root-paths> or <search-spec>\n"
    "    --help         - displays this help on standard output, with exit code 0\n"
    "    --version      - displays the version number\n"
    "\n"
    "  Note: -h is not help, it searches from the roots of all drives; help is --help or -?\n";

constexpr const char* kProgramName = "ferrit";

}  // namespace

std::string UsageReport(const OutsideTextForm& form, const char* error,
                        TextSpan error_argument, int bad_index, int argc,
                        const char* const* argv) {
  // Texts of any length (a fault's message, the arguments) are appended;
  // only the lines of fixed size are formatted.
  std::string report;
  char line[256];
  report += "\n";
  std::snprintf(line, sizeof line, "  %s %s Tool, v%d.%d.%d.%04d\n",
                "Quellmark Software", "File Searching", ToolVersion.major,
                ToolVersion.minor, ToolVersion.revision, ToolVersion.build);
  report += line;
  report += "\n";
  report += "    incorporating Velmora technology\n";
  report += "\n";
  if (error != nullptr) {
    const std::string_view text(error);
    const std::size_t begin = std::min(error_argument.begin, text.size());
    const std::size_t size = std::min(error_argument.size, text.size() - begin);
    report.append("  Error: ").append(text.substr(0, begin));
    form.Append(text.substr(begin, size), report);
    report.append(text.substr(begin + size)).append("\n");
    report += "\n";
  }
  if (bad_index > 0 && bad_index < argc) {
    std::snprintf(line, sizeof line, "  First invalid argument #%d: ", bad_index);
    report += line;
    form.Append(argv[bad_index], report);
    report += "\n";
    report += "  Arguments were (first bad marked *):\n\n";
    for (int index = 1; index < argc; ++index) {
      report.append("  ").append(index == bad_index ? "* " : "  ");
      form.Append(argv[index], report);
      report += "\n";
    }
    report += "\n";
  }
  report.append("  USAGE 1: ")
      .append(kProgramName)
      .append(
          " [{-w | -r<root-paths> | -p | -i | -l | -e<env-var> | -h}] "
          "[-u] [-d] [-<N>] [{<--dirs> | <--directories>}] | [<--files>] "
          "[{-v | -s}] [-f | -F | | -t | -T] [-V] [<root-paths>] <search-spec>\n");
  report += kUsageText;
  report.append("  USAGE 2: ").append(kProgramName).append(" -?\n");
  report += "\n";
  report += "    Displays this help\n";
  report += "\n";
  report.append("  Contact ").append("Quellmark Software (Pty) Ltd").append("\n");
  report.append("    at \"").append(FERRIT_MAKER_WEB).append("\",\n");
  report.append("    or, via email, at \"").append(FERRIT_MAKER_EMAIL).append("\"\n");
  report += "\n";
  report += "  Contact Velmora\n";
  report.append("    at \"").append(FERRIT_EDITION_WEB).append("\",\n");
  report.append("    or, via email, at \"").append(FERRIT_EDITION_EMAIL).append("\"\n");
  return report;
}

void WriteUsage(std::FILE* stream, const OutsideTextForm& form, const char* error,
                TextSpan error_argument, int bad_index, int argc,
                const char* const* argv) {
  // The temporary string lives until the end of this full expression, so its c_str() stays valid
  // throughout the fputs call.
  std::fputs(
      UsageReport(form, error, error_argument, bad_index, argc, argv).c_str(),
      stream);
}

void PrintUsage(const char* error, TextSpan error_argument, int bad_index,
                int argc, const char* const* argv) {
  // One flag picks both the stream and its text form, because the form has to belong to the stream
  // that is written. Faults go to standard error and the requested help to standard output.
  const bool to_error = error != nullptr;
  WriteUsage(to_error ? stderr : stdout,
             OutsideTextForm::Of(to_error ? platform::StandardStream::Error
                                          : platform::StandardStream::Output),
             error, error_argument, bad_index, argc, argv);
}

bool PrintHelp() {
  // Exit code 0 says the text arrived, so every write is checked, as for
  // results.
  StandardOutput output(LineEnd::Text);
  try {
    output.WriteLine(UsageReport(OutsideTextForm::Of(platform::StandardStream::Output),
                                 nullptr, {}, -1, 0, nullptr) +
                         kHelpOnlyText,
                     {}, {});
    output.Flush();
    return true;
  } catch (const OutputFailed& failure) {
    ReportLostOutput(failure.what());
    return false;
  }
}

bool PrintVersionNumber() {
  // Four 32-bit numbers of at most 11 characters and three dots take 47 bytes, leaving 17 for the
  // line end and the NUL. The text is therefore not cut off, and the length snprintf returns is
  // the number of bytes to write.
  char line[64];
  // Written raw, so the line end is the platform's own: a POSIX shell's
  // $(ferrit --version) then holds the bare number.
  int length = std::snprintf(line, sizeof line, "%d.%d.%d.%d%s",
                             ToolVersion.major, ToolVersion.minor,
                             ToolVersion.revision, ToolVersion.build,
                             platform::kTextLineEnd);
  std::string cause;
  if (platform::WriteStandardStream(platform::StandardStream::Output, line,
                                    static_cast<std::size_t>(length), cause))
    return true;
  ReportLostOutput(cause.c_str());
  return false;
}

// Uses standard error because standard output is the stream that failed. It only prints; the
// callers, main_ among them, turn the failure into exit code 1.
void ReportLostOutput(const char* cause) {
  std::fprintf(stderr, "%s: cannot write results: %s\n", kProgramName, cause);
}

}  // namespace ferrit
