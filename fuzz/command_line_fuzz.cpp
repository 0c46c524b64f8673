// The command-line grammar, given any argument vector (the input split at
// NUL bytes, after the program's name): every outcome must be complete and
// consistent, and the usage report must be writable for it, also with a bad
// index that names no argument; on a terminal no byte of an argument may
// reach it raw.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/usage.h"
#include "platform/profile.h"
#include "platform/utf8_text.h"
#include "report/terminal_text.h"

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

// On a UTF-8 terminal the report holds no control character but its own
// line feeds, and only well-formed UTF-8, whatever the arguments hold.
void CheckTerminalReport(const char* error, TextSpan error_argument,
                         int bad_index, int argc, const char* const* argv) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&text, &size);
  Check(stream != nullptr);
  OutsideTextForm form;
  form.terminal = true;
  form.encoding = platform::TerminalEncoding::Utf8;
  WriteUsage(stream, form, error, error_argument, bad_index, argc, argv);
  std::fclose(stream);
  const std::string_view report(text, size);
  for (std::size_t i = 0; i < report.size();) {
    const auto byte = static_cast<unsigned char>(report[i]);
    Check(byte == '\n' || (byte >= 0x20 && byte != 0x7F));
    char32_t code_point = 0;
    const std::size_t length = platform::ReadUtf8Character(report.substr(i), code_point);
    Check(length > 0 && !(code_point >= 0x80 && code_point <= 0x9F));
    i += length;
  }
  std::free(text);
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
      Check(int(s.roots_option_given) + int(s.env_option_given) + int(s.cwd_option_given) <= 1);
      Check(!s.env_option_given || s.env_var_name.has_value());
      break;
    }
    case Kind::Fault: {
      Check(!outcome.message.empty());
      Check(outcome.bad_index >= 0 && outcome.bad_index < argc);
      const TextSpan part = outcome.message_argument;
      Check(part.begin <= outcome.message.size() &&
            part.size <= outcome.message.size() - part.begin);
      WriteUsage(Scratch(), OutsideTextForm{}, outcome.message.c_str(), part,
                 outcome.bad_index, argc, argv.data());
      CheckTerminalReport(outcome.message.c_str(), part, outcome.bad_index, argc,
                          argv.data());
      break;
    }
    case Kind::Help:
    case Kind::LongHelp:
      WriteUsage(Scratch(), OutsideTextForm{}, nullptr, {}, -1, argc, argv.data());
      break;
    case Kind::Version:
      break;
  }
  // The report for an index that may name no argument at all.
  WriteUsage(Scratch(), OutsideTextForm{}, "fault", {}, wild_index, argc,
             argv.data());
  CheckTerminalReport("fault", {3, 100}, wild_index, argc, argv.data());
  return 0;
}
