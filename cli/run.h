// The run sequence of one run, and the guarded entry around it.
#pragma once

namespace ferrit {

// Parses the command line, builds the roots and searches each one; returns
// the exit code: 0 for a run that ends normally, 1 for a command-line fault
// or the help request.
int main_(int argc, char** argv);

// Calls `body` and turns any exception that leaves it into the fatal-error
// line on standard error and exit code 1.
int RunGuarded(int argc, char** argv, int (*body)(int, char**));

}  // namespace ferrit
