#include "cli/run.h"

#include <cstdio>

#include "cli/command_line.h"
#include "cli/usage.h"
#include "path/full_path.h"
#include "report/match_reporter.h"
#include "report/output.h"
#include "report/problem_lines.h"
#include "roots/root_dedup.h"
#include "roots/root_list.h"
#include "search/directory_search.h"
#include "search/tree_search.h"
#include "walk/read_ahead_workers.h"

namespace ferrit {

namespace {

SearchFlags FlagsOf(const RunSettings& settings) {
  SearchFlags flags = 0;
  if (settings.verbose) flags |= Verbose;
  if (settings.show_version) flags |= ShowVersion;
  if (settings.search_directories) flags |= Directories;
  if (settings.search_files) flags |= Files;
  if (settings.mark_directories) flags |= MarkDirectories;
  return flags;
}

// The roots of the run: from the environment variable, the root text, or
// else the current directory ("." names it if it could not be read).
RootList RootsOf(const RunSettings& settings, const PathBuffer& current_directory) {
  if (settings.env_option_given)
    return RootsFromEnvironment(settings.env_var_name->c_str());
  if (settings.root_text && !settings.root_text->empty())
    return RootsFromText(*settings.root_text);
  return RootsFromText(current_directory.empty()
                           ? std::string(".")
                           : std::string(current_directory.view()));
}

// Searches each root in turn, until the last or the match limit; false when
// a directory was lost, so that the result is incomplete.
bool Search(const RunSettings& settings, const RootList& roots,
            const PathBuffer& current_directory, Output& output) {
  MatchReporter reporter(settings.display_mode, FlagsOf(settings),
                         settings.match_limit, current_directory, output);
  SearchRequest request(*settings.search_spec, FlagsOf(settings), reporter);
  StandardErrorProblems problems;
  request.problems = &problems;
  reporter.TellProblemsTo(&problems);
  // A root the user named and that is not there is said; a missing
  // directory of an environment variable's list is ordinary.
  if (!settings.env_option_given) request.absent_roots = AbsentRoots::Said;
  // One set of readers for every root: threads started for one serve the
  // next.
  walk::RunReaders readers(walk::ReadAheadWorkers(settings.match_limit != kNoMatchLimit));
  request.reader = &readers.reader();
  bool recursive = settings.env_option_given ? settings.recurse_environment
                                             : !settings.suppress_recursion;
  try {
    for (const std::string& root : roots) {
      if (recursive)
        SearchTree(request, root.c_str());
      else
        SearchDirectory(request, root.c_str());
    }
  } catch (const MatchLimitExhausted&) {
    // The limit was reached: the run ends as after a complete search.
  }
  return !problems.lost_directories();
}

}  // namespace

int main_(int argc, char** argv) {
  CommandLineOutcome outcome = ParseCommandLine(argc, argv);
  switch (outcome.kind) {
    case CommandLineOutcome::Kind::Fault:
      PrintUsage(outcome.message.c_str(), outcome.message_argument,
                 outcome.bad_index, argc, argv);
      return 1;
    case CommandLineOutcome::Kind::Help:
      PrintUsage(nullptr, {}, -1, argc, argv);
      return 1;
    case CommandLineOutcome::Kind::LongHelp:
      return PrintHelp() ? 0 : 1;
    case CommandLineOutcome::Kind::Version:
      if (!PrintVersionNumber()) return 1;
      return 0;
    case CommandLineOutcome::Kind::Run:
      break;
  }
  const RunSettings& settings = outcome.settings;

  // Read once: the default root and the base of paths shown relative to it.
  PathBuffer current_directory;
  ReadCurrentDirectory(current_directory);

  RootList roots = RootsOf(settings, current_directory);
  RemoveDuplicateRoots(roots);
  StandardOutput output(settings.end_lines_with_nul ? LineEnd::Nul
                                                    : LineEnd::Text);
  try {
    if (settings.show_roots) PrintRootList(roots, output);
    bool complete = Search(settings, roots, current_directory, output);
    output.Flush();
    if (!complete) return 1;
  } catch (const OutputFailed& failure) {
    // Lost output is never a success: the search stopped at the first
    // failed write.
    ReportLostOutput(failure.what());
    return 1;
  }
  return 0;
}

int RunGuarded(int argc, char** argv, int (*body)(int, char**)) {
  try {
    return body(argc, argv);
  } catch (...) {
    std::fputs("Fatal error: Uncaught exception in main_()\n", stderr);
    return 1;
  }
}

}  // namespace ferrit
