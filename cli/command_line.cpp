#include "cli/command_line.h"

#include <cstring>
#include <string_view>

#include "path/path_text.h"
#include "platform/platform.h"

namespace ferrit {

namespace {

constexpr const char* kInvalidArgument = "Invalid argument(s) specified";

CommandLineOutcome Fault(std::string message, int index) {
  CommandLineOutcome outcome;
  outcome.kind = CommandLineOutcome::Kind::Fault;
  outcome.message = std::move(message);
  outcome.bad_index = index;
  return outcome;
}

// A fault whose message quotes an argument between `before` and `after`.
CommandLineOutcome Fault(std::string_view before, std::string_view argument,
                         std::string_view after, int index) {
  std::string message;
  message.append(before).append(argument).append(after);
  CommandLineOutcome outcome = Fault(std::move(message), index);
  // These are byte offsets into the finished message: the illegal-characters text before the
  // pattern is 44 bytes long, so a 3-byte pattern gives {44, 3}. UsageReport puts only that span
  // through the output form.
  outcome.message_argument = {before.size(), argument.size()};
  return outcome;
}

// The 99 for any other character, the terminating NUL included, is above every base in use, so the
// digit loop stops there without knowing a length.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

std::uint32_t ParseMatchLimit(const char* digits) {
  unsigned base = 10;
  // The prefix counts only if a hexadecimal digit follows: 0x10 gives 16, while 0xg is read as
  // octal, stops at the x and gives 0. A NUL after the first digit ends the test before anything
  // beyond it is read.
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') &&
      DigitValue(digits[2]) < 16) {
    base = 16;
    digits += 2;
  } else if (digits[0] == '0') {
    base = 8;
  }
  std::uint64_t value = 0;
  for (; DigitValue(*digits) < static_cast<int>(base); ++digits) {
    // The value fits in 32 bits before each step, so times 16 plus 15 cannot overflow 64 bits;
    // this holds only while the limit is checked inside the loop.
    value = value * base + static_cast<unsigned>(DigitValue(*digits));
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(value);
}

std::string ListFixedDrives() { return platform::ListFixedDriveRoots(); }

CommandLineOutcome ParseCommandLine(int argc, const char* const* argv) {
  CommandLineOutcome outcome;
  RunSettings& s = outcome.settings;

  // Only as the first argument, so that no later root or pattern is taken
  // for it; elsewhere, and on POSIX always, "/?" is positional.
  if (platform::SlashQuestionMarkAsksForHelp(platform::kNativeStyle) &&
      argc > 1 && std::strcmp(argv[1], "/?") == 0) {
    outcome.kind = CommandLineOutcome::Kind::Help;
    return outcome;
  }

  // After "--" every argument is a root or the search specification, even
  // one that starts with '-'.
  bool options_ended = false;
  for (int index = 1; index < argc; ++index) {
    const char* argument = argv[index];
    if (!options_ended && std::strcmp(argument, "--") == 0) {
      options_ended = true;
      continue;
    }
    if (options_ended || argument[0] != '-') {
      // Positional, the empty argument included.
      if (!s.root_text)
        s.root_text = argument;
      else if (!s.search_spec)
        s.search_spec = argument;
      else
        return Fault("<root-paths> and <search-spec> already specified", index);
      continue;
    }
    if (argument[1] == '-') {
      if (std::strcmp(argument, "--directories") == 0 ||
          std::strcmp(argument, "--dirs") == 0) {
        s.search_directories = true;
      } else if (std::strcmp(argument, "--files") == 0) {
        s.search_files = true;
      } else if (std::strcmp(argument, "--print0") == 0) {
        s.end_lines_with_nul = true;
      } else if (std::strcmp(argument, "--version") == 0) {
        outcome.kind = CommandLineOutcome::Kind::Version;
        return outcome;
      } else if (std::strcmp(argument, "--help") == 0) {
        outcome.kind = CommandLineOutcome::Kind::LongHelp;
        return outcome;
      } else {
        return Fault(kInvalidArgument, index);
      }
      continue;
    }
    if (argument[1] >= '0' && argument[1] <= '9') {
      s.match_limit = ParseMatchLimit(argument + 1);
      continue;
    }
    const char* value = argument + 2;  // only -e and -r read past the letter
    switch (argument[1]) {
      case '?':
        outcome.kind = CommandLineOutcome::Kind::Help;
        return outcome;
      case 'd': s.show_roots = true; break;
      case 'e':
        s.env_option_given = true;
        if (*value != '\0') s.env_var_name = value;
        break;
      case 'f': s.display_mode = NameOnly; break;
      case 'F': s.display_mode = FullPath; break;
      case 'h':
        s.roots_option_given = true;
        s.root_text = ListFixedDrives();
        break;
      case 'i':
        s.env_option_given = true;
        s.env_var_name = "INCLUDE";
        break;
      case 'l':
        s.env_option_given = true;
        s.env_var_name = "LIB";
        break;
      case 'm': s.mark_directories = true; break;
      case 'p':
        s.env_option_given = true;
        s.env_var_name = "PATH";
        break;
      case 'r':
        s.roots_option_given = true;
        if (*value != '\0') s.root_text = value;
        break;
      case 'R': s.suppress_recursion = true; break;
      case 's': s.verbose = false; break;
      case 't': s.display_mode = RelativeToCurrentDirectory; break;
      case 'T': s.display_mode = RelativeToRoot; break;
      case 'u': s.recurse_environment = true; break;
      case 'v': s.verbose = true; break;
      case 'V': s.show_version = true; break;
      case 'w': s.cwd_option_given = true; break;
      case 'x': break;  // accepted; changes nothing
      default: return Fault(kInvalidArgument, index);
    }
  }

  // Files are searched when no kind was asked for.
  if (!s.search_directories && !s.search_files) s.search_files = true;
  // Nothing at all is no search; options alone search the current
  // directory for every name.
  if (!s.root_text && !s.search_spec) {
    if (argc <= 1) return Fault("No search parameters specified", 0);
    s.root_text = ".";
    s.search_spec = "*.*";
  }
  // One source of roots at most: the three sources, not the options, are
  // counted.
  if (int(s.roots_option_given) + int(s.env_option_given) +
          int(s.cwd_option_given) >
      1)
    return Fault("Cannot specify two or more of -w, -r, -e, -l, -i, -p", 0);
  // One positional argument alone is the search specification.
  if (!s.search_spec) {
    if (s.roots_option_given)
      return Fault("Unexpected condition. Please report to Quellmark Software", 0);
    s.search_spec = std::move(s.root_text);
    s.root_text.reset();
  }
  // Roots from the environment need the variable's name.
  if (s.env_option_given && !s.env_var_name)
    return Fault(
        "Cannot search from environment when no environment variable specified",
        0);
  // A pattern names entries of one directory, never a path.
  s.search_spec = ConvertForwardSlashes(std::move(*s.search_spec));
  if (s.search_spec->find_first_of(
          platform::IllegalSpecCharactersOf(platform::kNativeStyle)) !=
      std::string::npos)
    return Fault("<search-spec> contains illegal characters: \"",
                 *s.search_spec, "\"\n", 0);
  return outcome;
}

}  // namespace ferrit
