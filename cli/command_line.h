// The command-line grammar: one left-to-right scan, then the validations.
#pragma once

#include <cstddef>
#include <string>

#include "cli/run_settings.h"

namespace ferrit {

// A part of a text: where it begins and how many bytes it has.
struct TextSpan {
  std::size_t begin = 0;
  std::size_t size = 0;
};

// What the command line asks for. The parser never ends the process: the
// run sequence prints the usage report or the version line from this.
// Help is "-?" (and "/?" on Windows), which ends with exit code 1; LongHelp
// is "--help", which ends with 0, as --help does in other tools.
struct CommandLineOutcome {
  enum class Kind {
    Run,
    Fault,
    Help,
    LongHelp,
    Version
  };
  Kind kind = Kind::Run;
  RunSettings settings;       // complete and valid when kind is Run
  std::string message;        // the fault's message
  TextSpan message_argument;  // the part of it that repeats an argument
  int bad_index = 0;          // the faulty argument, or 0 for none
};

CommandLineOutcome ParseCommandLine(int argc, const char* const* argv);

// The match limit of "-<N>": an unsigned 32-bit number whose base comes
// from its prefix ("0x" hexadecimal, "0" octal), read up to the first
// character that cannot continue it, saturating at 4294967295.
std::uint32_t ParseMatchLimit(const char* digits);

// The roots of all fixed drives, each followed by ';'.
std::string ListFixedDrives();

}  // namespace ferrit
