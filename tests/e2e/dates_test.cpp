// Dates before 1970 in verbose lines, on both targets: the system's own
// conversion on Windows, strftime's "%x %X" on POSIX.
#include <cstdio>

#include "tests/e2e/e2e.h"

namespace ferrit::test {
namespace {

TEST(Dates, BeforeNineteenSeventy) {
  TempTree tree;
  const struct {
    const char* name;
    std::uint64_t file_time;
    const char* date_time;  // before padding to 23
  } files[] = {
#if defined(_WIN32)
    {"a-1950.txt", 110267568000000000ULL, "6/5/1950    12:00:00 PM"},
    {"b-1969.txt", 116444735990000000ULL, "12/31/1969  11:59:59 PM"},
#else
    {"a-1950.txt", 110267568000000000ULL, "06/05/50    12:00:00"},
    {"b-1969.txt", 116444735990000000ULL, "12/31/69    23:59:59"},
#endif
  };
  std::vector<std::string> lines;
  for (const auto& file : files) {
    tree.File(file.name);
    SetLastWriteTime(tree.Path(file.name), file.file_time);
    char line[512];
    std::snprintf(line, sizeof line, "%-23s  -----A--          0\t%s", file.date_time,
                  file.name);
    lines.push_back(line);
  }
  // Windows lists in its own order; the two names sort alike everywhere.
  ExpectRun(Ferrit({"-f", "-R", tree.Path(), "*.txt"}), Lines(lines));
}

}  // namespace
}  // namespace ferrit::test
