// Dates over the whole range that file systems hold: each verbose line
// shows what date(1) shows for the file's time, "%x %X" in the C locale.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

// date(1)'s text of each time, read from a file of "@SECONDS" lines.
std::vector<std::string> DateTexts(const TempTree& tree,
                                   const std::vector<long long>& seconds) {
  const std::string input = tree.Path("times.in");
  {
    std::ofstream out(input);
    for (long long s : seconds) out << '@' << s << '\n';
  }
  ProcessOptions options;
  options.environment = {{"TZ", "UTC"}, {"LC_ALL", "C"}};
  ProcessResult result =
      RunProcess("/bin/date", {"-f", input, "+%x %X"}, options);
  std::vector<std::string> texts;
  for (std::size_t start = 0; start < result.out.size();) {
    std::size_t end = result.out.find('\n', start);
    texts.push_back(result.out.substr(start, end - start));
    start = end + 1;
  }
  return texts;
}

TEST(DateRange, FromNineteenOhOneToTwentyFourHundred) {
  TempTree tree;
  // From the earliest 32-bit time (1901-12-13) to 2400-12-31, odd steps so
  // that every month, day, hour and second comes round.
  constexpr long long kFirst = -2147483648LL;
  constexpr long long kLast = 13569465599LL;  // 2400-12-31 23:59:59
  constexpr int kCount = 300;
  std::vector<std::string> names;
  std::vector<long long> stored;
  for (int i = 0; i < kCount; ++i) {
    long long seconds = kFirst + (kLast - kFirst) / (kCount - 1) * i + i * 3607;
    if (i == kCount - 1) seconds = kLast;
    char name[32];
    std::snprintf(name, sizeof name, "f%03d", i);
    tree.File(name);
    struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, tree.Path(name).c_str(), times, 0));
    // What the file system kept (some hold a narrower range).
    struct stat info;
    ASSERT_EQ(0, stat(tree.Path(name).c_str(), &info));
    names.push_back(name);
    stored.push_back(info.st_mtim.tv_sec);
  }
  const std::vector<std::string> texts = DateTexts(tree, stored);
  ASSERT_EQ(names.size(), texts.size());
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string date = texts[i].substr(0, texts[i].find(' '));
    std::string time = texts[i].substr(texts[i].find(' ') + 1);
    char column[64];
    std::snprintf(column, sizeof column, "%-10s  %s", date.c_str(), time.c_str());
    char line[256];
    std::snprintf(line, sizeof line, "%-23s  -----A--          0\t%s", column,
                  names[i].c_str());
    lines.push_back(line);
  }
  ExpectRun(Ferrit({"-f", "-R", tree.Path(), "f*"}), Lines(lines));
}

}  // namespace
}  // namespace ferrit::test
