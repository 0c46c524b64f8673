#include "cli/run.h"

#include <cstdio>

#include "cli/command_line.h"
#include "cli/run_current_directory.h"
#include "cli/usage.h"
#include "platform/platform.h"
#include "roots/root_dedup.h"
#include "roots/root_list.h"
#include "search/directory_search.h"
#include "search/tree_search.h"

namespace ferrit {

PathBuffer RunCurrentDirectory;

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

}  // namespace

int main_(int argc, char** argv) {
  CommandLineOutcome outcome = ParseCommandLine(argc, argv);
  switch (outcome.kind) {
    case CommandLineOutcome::Kind::Fault:
      PrintUsage(true, outcome.message.c_str(), outcome.bad_index, argc, argv);
      return 1;
    case CommandLineOutcome::Kind::Help:
      PrintUsage(true, nullptr, -1, argc, argv);
      return 1;
    case CommandLineOutcome::Kind::Version:
      return PrintVersionNumber();
    case CommandLineOutcome::Kind::Run:
      break;
  }
  const RunSettings& settings = outcome.settings;
  SearchFlags flags = FlagsOf(settings);

  RunCurrentDirectory.Clear();
  std::size_t length = platform::ReadCurrentDirectory(PathBuffer::kCapacity,
                                                     RunCurrentDirectory.data());
  if (length == 0 || length >= PathBuffer::kCapacity)
    RunCurrentDirectory.data()[0] = '\0';
  RunCurrentDirectory.SetLengthFromText();

  RootList roots = BuildRootList(settings);
  RemoveDuplicateRoots(roots);
  if (settings.show_roots) PrintRootList(roots);

  MatchCounter counter = settings.match_limit;
  SearchRequest request(*settings.search_spec, settings.display_mode, flags,
                        counter);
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
