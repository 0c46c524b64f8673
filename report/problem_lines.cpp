#include "report/problem_lines.h"

#include <cstdio>

namespace ferrit {

std::string ProblemLine(std::string_view what, std::string_view subject,
                        std::string_view cause, const OutsideTextForm& form) {
  std::string line("ferrit: ");
  line.append(what).append(" \"");
  form.Append(subject, line);
  line.append("\": ").append(cause).append("\n");
  return line;
}

StandardErrorProblems::StandardErrorProblems()
    : form_(OutsideTextForm::Of(platform::StandardStream::Error)) {}

void StandardErrorProblems::RootNotSearched(std::string_view root,
                                            std::string_view cause) {
  Write(ProblemLine("cannot search", root, cause, form_));
}

void StandardErrorProblems::DirectoryLost(std::string_view path,
                                          std::string_view cause) {
  lost_directories_ = true;
  Write(ProblemLine("cannot read", path, cause, form_));
}

// Standard error is unbuffered; a line that cannot be written there has
// nowhere else to go, and the exit code still tells of a lost directory.
void StandardErrorProblems::Write(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace ferrit
