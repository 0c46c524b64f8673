// Claims each match against the run's limit and writes its result line.
#pragma once

#include <memory>

#include "path/path_buffer.h"
#include "platform/platform.h"
#include "report/output.h"
#include "report/path_display_mode.h"
#include "search/entry_sink.h"
#include "search/problem_sink.h"
#include "search/search_request.h"

namespace ferrit {

class MatchReporter : public EntrySink {
 public:
  // `current_directory` is the base of RelativeToCurrentDirectory: the
  // directory recorded once at the start of the run.
  MatchReporter(PathDisplayMode display_mode, SearchFlags flags,
                MatchCounter limit, const PathBuffer& current_directory,
                Output& output)
      : display_mode_(display_mode),
        flags_(flags),
        counter_(limit),
        current_directory_(current_directory),
        output_(output) {}

  // Throws MatchLimitExhausted, before anything is written, when the limit
  // is used up, and after the line of the last match it allows.
  void Report(const FindEntry& entry, const char* search_root) override;

  // The matches that may still be reported.
  MatchCounter remaining() const { return counter_; }
  // Where a version that cannot be read for want of descriptors or memory
  // is said (none: not said).
  void TellProblemsTo(ProblemSink* problems) { problems_ = problems; }

 private:
  void WriteMatch(const FindEntry& entry, const char* search_root);

  PathDisplayMode display_mode_;
  SearchFlags flags_;
  MatchCounter counter_;
  PathBuffer current_directory_;
  Output& output_;
  PathBuffer shown_;  // room for a relative path, kept for the next
  // Files changed together show the same date and time: their texts are
  // made once.
  platform::LocalTimeTexts local_times_;
  // Opens the files whose version column is read here, made at the first.
  std::unique_ptr<platform::FileOpener> files_;
  ProblemSink* problems_ = nullptr;
};

}  // namespace ferrit
