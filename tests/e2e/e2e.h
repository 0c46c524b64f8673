// Shared helpers of the end-to-end tests: run the built ferrit in a fixed
// time zone and locale, and the expected texts of its lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"

namespace ferrit::test {

// Runs ferrit with `arguments`; dates come out in UTC and in the locale
// whose text FixedDateTime() gives, unless `options` set TZ or the locale.
ProcessResult Ferrit(const std::vector<std::string>& arguments,
                     ProcessOptions options = {});

// The date-and-time column text of kFixedFileTime, before padding to 23.
std::string FixedDateTime();

// A verbose line without version for an entry with the fixed time.
std::string VerboseLine(const std::string& attributes, unsigned long long size,
                        const std::string& path);

// A verbose line with the version column (empty: no version) for an entry
// with the fixed time.
std::string VerboseVersionLine(const std::string& version,
                               const std::string& attributes,
                               unsigned long long size, const std::string& path);

// Lines joined, each ending in a line feed as the program writes it on this
// platform's standard output.
std::string Lines(const std::vector<std::string>& lines);

// The line feed of the standard output stream: "\r\n" on Windows.
std::string Newline();

// Expects a run that wrote exactly `out` and nothing on standard error, and
// ended with `exit_code`.
void ExpectRun(const ProcessResult& result, const std::string& out,
               int exit_code = 0);

}  // namespace ferrit::test
