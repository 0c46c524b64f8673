/*
 * Runs the built program under a fixed time zone and locale, and builds the text it should print.
 * The expected lines rely on that environment, because FixedDateTime holds the date as UTC and the
 * chosen locale show it. Tests compose lines with the verbose helpers, join them with Lines and
 * compare the whole output in ExpectRun.
 */
#include "tests/e2e/e2e.h"

#include <cstdio>

namespace ferrit::test {

ProcessResult Ferrit(const std::vector<std::string>& arguments,
                     ProcessOptions options) {
  // First, so that the caller's own settings win.
  auto& environment = options.environment;
  environment.insert(environment.begin(), {"TZ", "UTC"});
#if defined(_WIN32)
  environment.insert(environment.begin(), {"LANG", "en_US.UTF-8"});
#else
  environment.insert(environment.begin(), {"LC_ALL", "C"});
#endif
  return RunProcess(FerritProgram(), arguments, options);
}

std::string FixedDateTime() {
#if defined(_WIN32)
  return "12/31/2005  11:59:59 PM";
#else
  return "12/31/05    23:59:59";
#endif
}

std::string Newline() {
#if defined(_WIN32)
  return "\r\n";
#else
  return "\n";
#endif
}

std::string VerboseLine(const std::string& attributes, unsigned long long size,
                        const std::string& path) {
  // The columns are formatted; the path, of any length, is appended.
  char columns[256];
  // The POSIX date text has 20 characters and is padded to 23, while the Windows text fills the
  // column exactly.
  std::snprintf(columns, sizeof columns, "%-23s  %s  %9llu\t", FixedDateTime().c_str(),
                attributes.c_str(), size);
  return columns + path;
}

std::string VerboseVersionLine(const std::string& version,
                               const std::string& attributes,
                               unsigned long long size, const std::string& path) {
  char columns[256];
  // An empty version still takes up its 16 columns, so the attributes stay aligned.
  std::snprintf(columns, sizeof columns, "%-23s  %16s %s  %9llu\t",
                FixedDateTime().c_str(), version.c_str(), attributes.c_str(), size);
  return columns + path;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its ending too, and an empty list gives an empty text.
  for (const std::string& line : lines) text += line + Newline();
  return text;
}

void ExpectRun(const ProcessResult& result, const std::string& out,
               int exit_code) {
  EXPECT_EQ(out, result.out);
  EXPECT_EQ("", result.err);
  EXPECT_EQ(exit_code, result.exit_code);
}

}  // namespace ferrit::test
