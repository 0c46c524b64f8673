// The command-line grammar: argument vectors against settings or faults.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ferrit {
namespace {

using Kind = CommandLineOutcome::Kind;

// The program name goes in at index 0, as in a real argv, so the indexes of faults count the
// caller's arguments from 1. The insertion has to come before the pointers are collected: it moves
// the strings, and pointers taken earlier would dangle. The pointers stay good until this function
// returns.
CommandLineOutcome Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "ferrit");
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  // The closing null ends argv as it does for main, but is not part of the count: Parse({"-z"})
  // passes a count of 2 and an array of three entries.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

// The fault table compares these texts with the parser's messages character for character, so a
// new wording in the parser has to be repeated here.
constexpr const char* kInvalid = "Invalid argument(s) specified";
// Expected when a third text that is not an option turns up; the index then points at that third
// text.
constexpr const char* kAlready = "<root-paths> and <search-spec> already specified";
// Here -h counts as a source of roots like -r, so {"-h", "-i", "x"} is refused. The environment
// switches do not clash with each other: {"-i", "-l", "x"} runs, and the later one gives LIB.
constexpr const char* kTwoSources = "Cannot specify two or more of -w, -r, -e, -l, -i, -p";
// Expected when -r or -h has been given but no search specification is left. The defaults "." and
// "*.*" do not step in there, as they do for {"-d"} alone.
constexpr const char* kUnexpected = "Unexpected condition. Please report to Quellmark Software";
// A variable name has to be attached, as in -eMYVAR. In {"-e", "PATH"} the word PATH is not taken
// as the name, so the search has no variable. A bare -e after -eMYVAR does no harm, since the
// earlier name stays.
constexpr const char* kNoVariable =
    "Cannot search from environment when no environment variable specified";

// Each row states only what differs from the defaults, and the settings are then compared as a
// whole. A switch that changes a field its row does not mention therefore fails too.
TEST(CommandLine, SettingsOfValidCommandLines) {
  struct Case {
    std::vector<std::string> arguments;
    std::function<void(RunSettings&)> expect;  // changes from the defaults
  } cases[] = {
      {{"*.exe"}, [](RunSettings& s) { s.search_spec = "*.exe"; }},
      // "--" ends the options: what follows is a root or the patterns,
      // whatever it starts with.
      {{"--", "-rf"}, [](RunSettings& s) { s.search_spec = "-rf"; }},
      {{"-s", "--", "-h", "*"}, [](RunSettings& s) { s.verbose = false; s.root_text = "-h"; s.search_spec = "*"; }},
      {{"--", "--", "-?"}, [](RunSettings& s) { s.root_text = "--"; s.search_spec = "-?"; }},
      {{"-s", "--"}, [](RunSettings& s) { s.verbose = false; s.root_text = "."; s.search_spec = "*.*"; }},
      {{"src", "*.h"}, [](RunSettings& s) { s.root_text = "src"; s.search_spec = "*.h"; }},
      {{"-d"}, [](RunSettings& s) { s.show_roots = true; s.root_text = "."; s.search_spec = "*.*"; }},
      {{"-s", "-v", "x"}, [](RunSettings& s) { s.search_spec = "x"; }},
      {{"-v", "-s", "x"}, [](RunSettings& s) { s.verbose = false; s.search_spec = "x"; }},
      {{"-vx", "x"}, [](RunSettings& s) { s.search_spec = "x"; }},
      {{"-x", "x"}, [](RunSettings& s) { s.search_spec = "x"; }},
      {{"-V", "-m", "-u", "-R", "x"}, [](RunSettings& s) {
         // The chain expects all four flags from the four switches together, so a failure of this
         // row does not tell which switch caused it.
         s.show_version = s.mark_directories = s.recurse_environment = s.suppress_recursion = true;
         s.search_spec = "x"; }},
      {{"-f", "x"}, [](RunSettings& s) { s.display_mode = NameOnly; s.search_spec = "x"; }},
      {{"-T", "-t", "x"}, [](RunSettings& s) { s.display_mode = RelativeToCurrentDirectory; s.search_spec = "x"; }},
      {{"-t", "-T", "x"}, [](RunSettings& s) { s.display_mode = RelativeToRoot; s.search_spec = "x"; }},
      {{"-f", "-F", "x"}, [](RunSettings& s) { s.search_spec = "x"; }},
      {{"--dirs", "x"}, [](RunSettings& s) { s.search_directories = true; s.search_files = false; s.search_spec = "x"; }},
      {{"--directories", "--files", "x"}, [](RunSettings& s) { s.search_directories = true; s.search_spec = "x"; }},
      {{"-w", "x"}, [](RunSettings& s) { s.cwd_option_given = true; s.search_spec = "x"; }},
      // --print0 ends lines in NUL; -0 stays the match limit.
      {{"--print0", "-0", "x"}, [](RunSettings& s) { s.end_lines_with_nul = true; s.match_limit = 0; s.search_spec = "x"; }},
      {{"-s", "--print0"}, [](RunSettings& s) { s.verbose = false; s.end_lines_with_nul = true; s.root_text = "."; s.search_spec = "*.*"; }},
      {{"-w", "r", "x"}, [](RunSettings& s) { s.cwd_option_given = true; s.root_text = "r"; s.search_spec = "x"; }},
      {{"-ra;b", "x"}, [](RunSettings& s) { s.roots_option_given = true; s.root_text = "a;b"; s.search_spec = "x"; }},
      {{"-r", "a", "x"}, [](RunSettings& s) { s.roots_option_given = true; s.root_text = "a"; s.search_spec = "x"; }},
      {{"p", "-rq", "x"}, [](RunSettings& s) { s.roots_option_given = true; s.root_text = "q"; s.search_spec = "x"; }},
      {{"-eMYVAR", "x"}, [](RunSettings& s) { s.env_option_given = true; s.env_var_name = "MYVAR"; s.search_spec = "x"; }},
      {{"-p", "-eMYVAR", "x"}, [](RunSettings& s) { s.env_option_given = true; s.env_var_name = "MYVAR"; s.search_spec = "x"; }},
      {{"-eMYVAR", "-e", "x"}, [](RunSettings& s) { s.env_option_given = true; s.env_var_name = "MYVAR"; s.search_spec = "x"; }},
      {{"-i", "-l", "x"}, [](RunSettings& s) { s.env_option_given = true; s.env_var_name = "LIB"; s.search_spec = "x"; }},
      {{"-p", "root", "x"}, [](RunSettings& s) { s.env_option_given = true; s.env_var_name = "PATH"; s.root_text = "root"; s.search_spec = "x"; }},
      {{"-i", "x"}, [](RunSettings& s) { s.env_option_given = true; s.env_var_name = "INCLUDE"; s.search_spec = "x"; }},
      {{"-hello", "x"}, [](RunSettings& s) { s.roots_option_given = true; s.root_text = ListFixedDrives(); s.search_spec = "x"; }},
      {{"-h", "-rz", "x"}, [](RunSettings& s) { s.roots_option_given = true; s.root_text = "z"; s.search_spec = "x"; }},
      {{"", "x"}, [](RunSettings& s) { s.root_text = ""; s.search_spec = "x"; }},
      {{"/tmp", "x"}, [](RunSettings& s) {
         // No platform branch is needed here: a root keeps its forward slash on Windows as well,
         // whereas a search specification has it turned into a backslash.
         s.root_text = "/tmp"; s.search_spec = "x"; }},
      // The match limit: base from the prefix, stop at the first stranger,
      // saturate at 32 bits.
      {{"-10", "x"}, [](RunSettings& s) { s.match_limit = 10; s.search_spec = "x"; }},
      {{"-010", "x"}, [](RunSettings& s) { s.match_limit = 8; s.search_spec = "x"; }},
      {{"-0x1A", "x"}, [](RunSettings& s) { s.match_limit = 26; s.search_spec = "x"; }},
      {{"-0X1a", "x"}, [](RunSettings& s) { s.match_limit = 26; s.search_spec = "x"; }},
      {{"-08", "x"}, [](RunSettings& s) { s.match_limit = 0; s.search_spec = "x"; }},
      {{"-5k", "x"}, [](RunSettings& s) { s.match_limit = 5; s.search_spec = "x"; }},
      {{"-0", "x"}, [](RunSettings& s) { s.match_limit = 0; s.search_spec = "x"; }},
      {{"-4294967295", "x"}, [](RunSettings& s) { s.match_limit = 4294967295u; s.search_spec = "x"; }},
      {{"-4294967296", "x"}, [](RunSettings& s) { s.match_limit = 4294967295u; s.search_spec = "x"; }},
      {{"-99999999999999999999999", "x"}, [](RunSettings& s) { s.match_limit = 4294967295u; s.search_spec = "x"; }},
  };
  // The trace prints the arguments of the row, since the rows have no names of their own.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    CommandLineOutcome outcome = Parse(c.arguments);
    // The settings mean something only for a run, so a fault stops the whole test here and shows
    // the parser's message.
    ASSERT_EQ(Kind::Run, outcome.kind) << outcome.message;
    RunSettings expected;
    // This has to be set before the row's own changes are applied, because the --dirs row turns it
    // off again. Set afterwards, it would overwrite that row's expectation.
    expected.search_files = true;
    c.expect(expected);
    EXPECT_EQ(expected, outcome.settings);
  }
}

TEST(CommandLine, FaultsWithMessageAndIndex) {
  const std::string kSubX =
      platform::kNativeStyle == platform::PathStyle::Windows ? "sub\\x" : "sub/x";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
    int index;
  } cases[] = {
      {{}, "No search parameters specified", 0},
      {{"-"}, kInvalid, 1},
      {{"---", "x"}, kInvalid, 1},
      {{"--", "a", "b", "-c"}, kAlready, 4},
      {{"--dir", "x"}, kInvalid, 1},
      {{"--Files", "x"}, kInvalid, 1},
      {{"--print", "x"}, kInvalid, 1},
      {{"--help=all"}, kInvalid, 1},
      {{"-s", "-s", "-z"}, kInvalid, 3},
      {{"-E", "x"}, kInvalid, 1},
      {{"a", "b", "c"}, kAlready, 3},
      {{"-rx", "a", "b"}, kAlready, 3},
      {{"-h", "a", "b"}, kAlready, 3},
      {{"a", "b", "c", "-z"}, kAlready, 3},  // the first fault wins
      {{"-w", "-p", "x"}, kTwoSources, 0},
      {{"-h", "-i", "x"}, kTwoSources, 0},
      {{"-r", "-w", "a", "x"}, kTwoSources, 0},
      {{"-rx"}, kUnexpected, 0},
      {{"-h"}, kUnexpected, 0},
      {{"-r", "a"}, kUnexpected, 0},
      {{"-e", "PATH"}, kNoVariable, 0},
      {{"-e"}, kNoVariable, 0},
      {{"a:b"}, "<search-spec> contains illegal characters: \"a:b\"\n", 0},
      // In any pattern, not the first alone, and quoted whole.
      {{"*.h;sub:x"}, "<search-spec> contains illegal characters: \"*.h;sub:x\"\n", 0},
      {{"r", "a\\b"}, "<search-spec> contains illegal characters: \"a\\b\"\n", 0},
      {{"sub/x"}, "<search-spec> contains illegal characters: \"" + kSubX + "\"\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    CommandLineOutcome outcome = Parse(c.arguments);
    EXPECT_EQ(Kind::Fault, outcome.kind);
    EXPECT_EQ(c.message, outcome.message);
    EXPECT_EQ(c.index, outcome.bad_index);
    // The part that repeats an argument: what stands between the quotes.
    const std::size_t open = c.message.find('"');
    const std::string quoted =
        open == std::string::npos
            ? ""
            : c.message.substr(open + 1, c.message.rfind('"') - open - 1);
    EXPECT_EQ(quoted, outcome.message.substr(outcome.message_argument.begin,
                                             outcome.message_argument.size));
  }
}

// The scan runs from left to right and the first help, version or fault decides. The -z and the
// surplus texts after the deciding argument would be faults themselves, so they show that nothing
// behind it is judged.
TEST(CommandLine, HelpAndVersionEndTheScan) {
  EXPECT_EQ(Kind::Help, Parse({"-?"}).kind);
  EXPECT_EQ(Kind::Help, Parse({"-s", "-?x", "-z"}).kind);
  EXPECT_EQ(Kind::LongHelp, Parse({"--help"}).kind);
  EXPECT_EQ(Kind::LongHelp, Parse({"-s", "--help", "-z", "a", "b", "c"}).kind);
  EXPECT_EQ(Kind::Version, Parse({"--version", "-z", "a", "b", "c"}).kind);
  CommandLineOutcome fault_first = Parse({"-z", "--version"});
  EXPECT_EQ(Kind::Fault, fault_first.kind);
  EXPECT_EQ(1, fault_first.bad_index);
  // The third text, c, is already a fault before the scan gets to -?.
  EXPECT_EQ(Kind::Fault, Parse({"a", "b", "c", "-?"}).kind);
  EXPECT_EQ(Kind::Fault, Parse({"-z", "--help"}).kind);
  // After "--" it is a pattern like any other.
  EXPECT_EQ(Kind::Run, Parse({"--", "--help"}).kind);
}

TEST(CommandLine, SlashQuestionMarkFirstAsksForHelpOnWindowsOnly) {
  const bool windows = platform::kNativeStyle == platform::PathStyle::Windows;
  EXPECT_EQ(windows ? Kind::Help : Kind::Fault, Parse({"/?"}).kind);
  // Both outcomes hold for different reasons: on Windows the scan ends before -z, elsewhere -z is
  // refused as an unknown option.
  EXPECT_EQ(windows ? Kind::Help : Kind::Fault, Parse({"/?", "-z"}).kind);
  // Anywhere else it is a root or a pattern.
  CommandLineOutcome later = Parse({"-s", "/?"});
  // As the only text, "/?" is the search specification and not a root, so its slash is refused on
  // both platforms; only the quoted form differs.
  EXPECT_EQ(Kind::Fault, later.kind);
  EXPECT_EQ(std::string("<search-spec> contains illegal characters: \"") +
                (windows ? "\\?" : "/?") + "\"\n",
            later.message);
  CommandLineOutcome as_root = Parse({"/?", "*.txt"});
  // On Windows a leading "/?" asks for help, which is checked above, so there is no root to look
  // at.
  if (!windows) {
    ASSERT_EQ(Kind::Run, as_root.kind);
    EXPECT_EQ("/?", as_root.settings.root_text);
  }
}

// The only illegal character comes last, after 100000 legal ones, so the check has to reach the
// end and the message has to repeat all 100001 characters uncut.
TEST(CommandLine, IllegalCharacterMessageOfAnyLength) {
  std::string patterns(100000, 'a');
  patterns += ':';
  CommandLineOutcome outcome = Parse({patterns});
  ASSERT_EQ(Kind::Fault, outcome.kind);
  EXPECT_EQ("<search-spec> contains illegal characters: \"" + patterns + "\"\n",
            outcome.message);
}

TEST(CommandLine, ForwardSlashesInTheSpecification) {
  // Windows turns them into backslashes, which are then refused; POSIX
  // refuses the slash itself. Either way a pattern never names a path.
  CommandLineOutcome outcome = Parse({"a/b/c"});
  // Only the kind is compared, because the text quoted in the message depends on the platform's
  // separator.
  EXPECT_EQ(Kind::Fault, outcome.kind);
}

TEST(CommandLine, FixedDrivesListEachRootWithASeparator) {
  std::string drives = ListFixedDrives();
  if (platform::kNativeStyle == platform::PathStyle::Posix) {
    EXPECT_EQ("/;", drives);
  } else {
    // An empty list would pass the size check, as 0 % 4 is 0, and skip the loop, so it is ruled
    // out first.
    ASSERT_FALSE(drives.empty());  // Wine's C: and Z: are fixed drives
    // Each drive takes four characters, a lower-case letter and ":\;". Two drives such as
    // "c:\;z:\;" make 8, and the loop looks at offsets 0 and 4.
    ASSERT_EQ(0u, drives.size() % 4);
    for (std::size_t i = 0; i < drives.size(); i += 4) {
      EXPECT_TRUE(drives[i] >= 'a' && drives[i] <= 'z');
      EXPECT_EQ(":\\;", drives.substr(i + 1, 3));
    }
  }
}

}  // namespace
}  // namespace ferrit
