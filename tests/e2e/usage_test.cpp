// The usage report and the version line, byte for byte, with their streams
// and exit codes.
#include <string>

#include "cli/build_config.h"
#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// Compares ferrit's help, fault and version output as whole texts, together with the stream used
// and the exit code. Expected texts are put together with plain '\n' from the banner, an optional
// error block and the usage text, then passed once through Streamed to get the platform's line
// ends. Help is expected on standard output; ExpectFault expects the same frame on standard error,
// with the error block between banner and usage. The version line is the exception: it has no
// banner and is spelled out per platform.
const std::string kBanner =
    "\n"
    "  Quellmark Software File Searching Tool, v1.14.4.0058\n"
    "\n"
    "    incorporating Velmora technology\n"
    "\n";

const std::string kUsage =
    "  USAGE 1: ferrit [{-w | -r<root-paths> | -p | -i | -l | -e<env-var> | -h}] [-u] [-d] [-<N>] "
    "[{<--dirs> | <--directories>}] | [<--files>] [{-v | -s}] [-f | -F | | -t | -T] [-V] "
    "[<root-paths>] <search-spec>\n"
    "    where:\n"
    "\n"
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
    "\n"
    "  USAGE 2: ferrit -?\n"
    "\n"
    "    Displays this help\n"
    "\n"
    "  Contact Quellmark Software (Pty) Ltd\n"
    "    at \"" FERRIT_MAKER_WEB
    "\",\n"
    "    or, via email, at \"" FERRIT_MAKER_EMAIL
    "\"\n"
    "\n"
    "  Contact Velmora\n"
    "    at \"" FERRIT_EDITION_WEB
    "\",\n"
    "    or, via email, at \"" FERRIT_EDITION_EMAIL "\"\n";

// What --help writes after the usage report.
const std::string kHelpOnly =
    "\n"
    "  Also:\n"
    "\n"
    "    --print0       - ends each output line with a NUL byte instead of a line end, e.g. for xargs -0\n"
    "    --             - ends the options: every argument after it is <root-paths> or <search-spec>\n"
    "    --help         - displays this help on standard output, with exit code 0\n"
    "    --version      - displays the version number\n"
    "\n"
    "  Note: -h is not help, it searches from the roots of all drives; help is --help or -?\n";

// The text as the standard streams write it on this platform.
std::string Streamed(const std::string& text) {
  // With "\r\n" as line end, "a\nb" becomes "a\r\nb". The input must hold bare '\n' only; text
  // that already has "\r\n" would get a second '\r'.
  std::string result;
  for (char c : text) {
    if (c == '\n')
      result += Newline();
    else
      result += c;
  }
  return result;
}

// error_block is written with '\n' and brings its own closing blank lines, because nothing is
// added between it and the usage text. Standard output must stay empty, so that a caller reading
// results never takes a fault for a match.
void ExpectFault(const ProcessResult& result, const std::string& error_block) {
  EXPECT_EQ("", result.out);
  EXPECT_EQ(Streamed(kBanner + error_block + kUsage), result.err);
  EXPECT_EQ(1, result.exit_code);
}

TEST(Usage, HelpGoesToStandardOutput) {
  // -? keeps its exit code 1; --help succeeds, as other tools' --help does,
  // wherever it stands before a fault.
  // --help also names the options the usage text leaves out.
  ExpectRun(Ferrit({"-?"}), Streamed(kBanner + kUsage), 1);
  ExpectRun(Ferrit({"--help"}), Streamed(kBanner + kUsage + kHelpOnly), 0);
  ExpectRun(Ferrit({"-s", "--help", "-z", "a", "b", "c"}),
            Streamed(kBanner + kUsage + kHelpOnly), 0);
  ExpectFault(Ferrit({"-z", "--help"}),
              "  Error: Invalid argument(s) specified\n"
              "\n"
              "  First invalid argument #1: -z\n"
              "  Arguments were (first bad marked *):\n"
              "\n"
              "  * -z\n"
              "    --help\n"
              "\n");
}

TEST(Usage, SlashQuestionMarkFirstIsHelpOnWindows) {
#if defined(_WIN32)
  ExpectRun(Ferrit({"/?"}), Streamed(kBanner + kUsage), 1);
  // -z would be a fault, but the leading /? has already settled the run as help.
  ExpectRun(Ferrit({"/?", "-z"}), Streamed(kBanner + kUsage), 1);
  // Not first, it is the search specification, and "/" is no part of one.
  ExpectFault(Ferrit({"-s", "/?"}),
              "  Error: <search-spec> contains illegal characters: \"\\?\"\n\n\n");
#else
  // On POSIX "/?" is a path like any other: here a search specification
  // that names a path, which is refused.
  ExpectFault(Ferrit({"/?"}),
              "  Error: <search-spec> contains illegal characters: \"/?\"\n\n\n");
#endif
}

TEST(Usage, FaultWithArgumentIndexListsTheArguments) {
  // The index counts from 1 and leaves out the program: -s is 1, "two words" is 2, -z is 3. An
  // argument with a blank stays on one row, without quotes. The star takes the place of one
  // indenting blank, so the names stay aligned. --version comes after the fault and has no effect.
  ExpectFault(Ferrit({"-s", "two words", "-z", "--version"}),
              "  Error: Invalid argument(s) specified\n"
              "\n"
              "  First invalid argument #3: -z\n"
              "  Arguments were (first bad marked *):\n"
              "\n"
              "    -s\n"
              "    two words\n"
              "  * -z\n"
              "    --version\n"
              "\n");
  // Two names are a root and a search specification, so c, the third, is the first one without a
  // place.
  ExpectFault(Ferrit({"a", "b", "c"}),
              "  Error: <root-paths> and <search-spec> already specified\n"
              "\n"
              "  First invalid argument #3: c\n"
              "  Arguments were (first bad marked *):\n"
              "\n"
              "    a\n"
              "    b\n"
              "  * c\n"
              "\n");
}

TEST(Usage, FaultsWithoutIndexShowNoArguments) {
  // An empty command line is a fault, while options alone, such as -s, search the current
  // directory.
  ExpectFault(Ferrit({}), "  Error: No search parameters specified\n\n");
  // x is a valid specification, so the only fault is the pair -w and -p, and no single argument
  // can be marked for it.
  ExpectFault(Ferrit({"-w", "-p", "x"}),
              "  Error: Cannot specify two or more of -w, -r, -e, -l, -i, -p\n\n");
  ExpectFault(Ferrit({"-rsrc"}),
              "  Error: Unexpected condition. Please report to Quellmark Software\n\n");
  // The variable's name must be attached, as in -ePATH; a separate PATH does not count as its
  // value.
  ExpectFault(Ferrit({"-e", "PATH"}),
              "  Error: Cannot search from environment when no environment variable "
              "specified\n\n");
  // This message ends in one more line end than the others here.
  ExpectFault(Ferrit({"a:b"}),
              "  Error: <search-spec> contains illegal characters: \"a:b\"\n\n\n");
}

TEST(Usage, VersionLineEndsAsThePlatformEndsLines) {
  // Straight to the handle, so the line end is the program's own: "\r\n" on
  // Windows, "\n" on POSIX.
#if defined(_WIN32)
  const std::string line = "1.14.4.58\r\n";
#else
  const std::string line = "1.14.4.58\n";
#endif
  // The last number is not padded here: 58, where the banner has 0058.
  ExpectRun(Ferrit({"--version"}), line);
  ExpectRun(Ferrit({"-s", "--version", "-z", "a", "b", "c"}), line);
  // Only the empty output and the exit code are checked: a fault before --version keeps the
  // version line from being printed.
  ProcessResult fault_first = Ferrit({"-z", "--version"});
  EXPECT_EQ("", fault_first.out);
  EXPECT_EQ(1, fault_first.exit_code);
}

TEST(Usage, IllegalCharacterMessageOfAnyLength) {
  // As long as a command line may be on each platform.
#if defined(_WIN32)
  std::string patterns(30000, 's');
#else
  // Linux limits a single argument to 128 KiB, so 100000 characters still get through.
  std::string patterns(100000, 's');
#endif
  // The illegal character comes last, so the check has to read the whole text, and a message cut
  // to a fixed size would lose the colon and fail the comparison.
  patterns += ':';
  ExpectFault(Ferrit({patterns}),
              "  Error: <search-spec> contains illegal characters: \"" + patterns +
                  "\"\n\n\n");
}

}  // namespace
}  // namespace ferrit::test
