// The usage report and the version line.
#pragma once

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "report/terminal_text.h"

namespace ferrit {

// The usage report: banner, the error block when `error` is given, the
// arguments with the bad one marked when `bad_index` > 0, the usage text and
// the contacts, each line ending in '\n'. The arguments, and the part of
// `error` that repeats one (`error_argument`), are written in `form`.
std::string UsageReport(const OutsideTextForm& form, const char* error,
                        TextSpan error_argument, int bad_index, int argc,
                        const char* const* argv);

// Writes the usage report to `stream`.
void WriteUsage(std::FILE* stream, const OutsideTextForm& form, const char* error,
                TextSpan error_argument, int bad_index, int argc,
                const char* const* argv);

// Writes the usage report to standard error when `error` is given, else to
// standard output, in the form for that stream. The caller ends the run,
// with exit code 1.
void PrintUsage(const char* error, TextSpan error_argument, int bad_index,
                int argc, const char* const* argv);

// The usage report without an error, asked for by --help, followed by the
// options the usage text leaves out, on standard output; false, with the cause said on standard error, when it cannot be
// written.
bool PrintHelp();

// Writes "1.14.4.58" and the platform's line end ("\r\n" on Windows, "\n"
// on POSIX) straight to the standard output handle; false, with the cause
// said on standard error, when it cannot be written.
bool PrintVersionNumber();

// Says on standard error that output was lost, and why.
void ReportLostOutput(const char* cause);

}  // namespace ferrit
