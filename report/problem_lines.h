// The problems of a search as lines on standard error, one each, in the
// program's own words; text from outside in its terminal-safe form.
#pragma once

#include <string>
#include <string_view>

#include "report/terminal_text.h"
#include "search/problem_sink.h"

namespace ferrit {

// Forms one problem line: "ferrit: <what> \"<subject>\": <cause>\n".
std::string ProblemLine(std::string_view what, std::string_view subject,
                        std::string_view cause, const OutsideTextForm& form);

class StandardErrorProblems : public ProblemSink {
 public:
  StandardErrorProblems();

  void RootNotSearched(std::string_view root, std::string_view cause) override;
  void DirectoryLost(std::string_view path, std::string_view cause) override;

  // Whether a directory was lost: the run's result is then incomplete.
  bool lost_directories() const { return lost_directories_; }

 private:
  void Write(const std::string& line);

  const OutsideTextForm form_;
  bool lost_directories_ = false;
};

}  // namespace ferrit
