// The command-line grammar, given any argument vector (the input split at
// NUL bytes, after the program's name): every outcome must be complete and
// consistent, and the usage report must be writable for it, also with a bad
// index that names no argument.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/usage.h"
#include "platform/profile.h"

using namespace ferrit;

namespace {

std::FILE* Scratch() {
  static std::FILE* stream = std::fopen("/dev/null", "w");
  return stream;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// "-<N>" reads like strtoul with base 0, saturated to 32 bits.
void CheckMatchLimit(const char* digits) {
  unsigned long long expected = std::strtoull(digits, nullptr, 0);
  if (expected > 0xFFFFFFFFull) expected = 0xFFFFFFFFull;
  Check(ParseMatchLimit(digits) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the index handed to the usage report beside the
  // parser's own; the rest is the argument vector.
  if (size == 0) return 0;
  const int wild_index = static_cast<int>(static_cast<std::int8_t>(data[0]));
  std::vector<std::string> arguments{"ferrit"};
  std::string current;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == '\0') {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 1) arguments.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());

  for (int i = 1; i < argc; ++i)
    if (argv[i][0] == '-' && argv[i][1] >= '0' && argv[i][1] <= '9')
      CheckMatchLimit(argv[i] + 1);

  CommandLineOutcome outcome = ParseCommandLine(argc, argv.data());
  using Kind = CommandLineOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Run: {
      const RunSettings& s = outcome.settings;
      Check(s.search_spec.has_value());
      Check(s.search_spec->find_first_of(platform::IllegalSpecCharactersOf(
                platform::kNativeStyle)) == std::string::npos);
      Check(s.search_files || s.search_directories);
      Check(int(s.roots_option_given) + int(s.env_option_given) +
                int(s.cwd_option_given) <= 1);
      Check(!s.env_option_given || s.env_var_name.has_value());
      break;
    }
    case Kind::Fault:
      Check(!outcome.message.empty());
      Check(outcome.bad_index >= 0 && outcome.bad_index < argc);
      WriteUsage(Scratch(), outcome.message.c_str(), outcome.bad_index, argc,
                 argv.data());
      break;
    case Kind::Help:
    case Kind::LongHelp:
      WriteUsage(Scratch(), nullptr, -1, argc, argv.data());
      break;
    case Kind::Version:
      break;
  }
  // The report for an index that may name no argument at all.
  WriteUsage(Scratch(), "fault", wild_index, argc, argv.data());
  return 0;
}
