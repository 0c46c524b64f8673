// Kept date and time texts where the zone's offset changes off the hour or
// at midnight, and where the locale's date shows more than the day: the
// bytes a fresh call gives, every time. The zones are POSIX rules, so no
// zone files are needed.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture_tree.h"
#include "tests/support/kept_time_check.h"
#include "tests/support/process.h"

namespace ferrit::test {
namespace {

// The zone for the test's own calls, restored when it goes.
class ZoneSetting {
 public:
  explicit ZoneSetting(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneSetting() {
    if (old_.empty())
      unsetenv("TZ");
    else
      setenv("TZ", old_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_;
};

struct ZoneChanges {
  const char* zone;
  std::vector<std::int64_t> changes;  // POSIX times of the offset's changes
};

// Times on both sides of each change: within the UTC hour that holds it,
// within the same second, around local midnight and noon, a day away.
std::vector<std::uint64_t> TimesAround(const std::vector<std::int64_t>& changes) {
  std::vector<std::uint64_t> times;
  for (std::int64_t change : changes) {
    for (std::int64_t offset : {-86400, -43200, -3600, -1801, -1800, -1, 0, 1, 1799,
                                1800, 3599, 3600, 7200, 43200, 86400})
      times.push_back(FileTimeOfUnix(change + offset));
    times.push_back(FileTimeOfUnix(change - 1, 9999999));
    times.push_back(FileTimeOfUnix(change, 5000000));
  }
  return times;
}

const ZoneChanges kZones[] = {
    // Daylight time from 02:30 (07:30 UTC), back at 01:30 (05:30 UTC): the
    // offset changes in the middle of a UTC hour, and an hour repeats.
    {"EST5EDT,M3.2.0/2:30,M11.1.0/1:30", {1710055800, 1730611800}},
    // Changes at local midnight: 2024-10-20 starts at 01:00, and the hour
    // before 2024-02-18 comes twice, the day's date the same both times.
    {"<-03>3<-02>,M10.3.0/0,M2.3.0/0", {1729393200, 1708221600}},
    // Half an hour of daylight time, from 02:00 local (15:30 UTC).
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", {1728142200, 1712415600}},
};

TEST(LocalTimeTexts, ZonesChangingOffTheHourAndAtMidnight) {
  for (const ZoneChanges& zone : kZones) {
    SCOPED_TRACE(zone.zone);
    ZoneSetting setting(zone.zone);
    ExpectKeptTextsAsFresh(TimesAround(zone.changes));
  }
}

// A locale whose date shows the half of the day and the zone's name, so
// that it changes at noon and with the offset; its time is the 12-hour
// clock. Made with localedef where only the test looks for it.
TEST(LocalTimeTexts, DateThatChangesWithinTheDay) {
  TempTree tree;
  {
    std::ofstream source(tree.Path("source"));
    source << "LC_TIME\n"
              "abday \"Sun\";\"Mon\";\"Tue\";\"Wed\";\"Thu\";\"Fri\";\"Sat\"\n"
              "day \"Sunday\";\"Monday\";\"Tuesday\";\"Wednesday\";\"Thursday\";"
              "\"Friday\";\"Saturday\"\n"
              "abmon \"Jan\";\"Feb\";\"Mar\";\"Apr\";\"May\";\"Jun\";\"Jul\";\"Aug\";"
              "\"Sep\";\"Oct\";\"Nov\";\"Dec\"\n"
              "mon \"January\";\"February\";\"March\";\"April\";\"May\";\"June\";"
              "\"July\";\"August\";\"September\";\"October\";\"November\";\"December\"\n"
              "am_pm \"am\";\"pm\"\n"
              "d_t_fmt \"%a %d %b %Y %T\"\n"
              "d_fmt \"%a %d.%m.%Y %p %Z\"\n"
              "t_fmt \"%r\"\n"
              "t_fmt_ampm \"%I.%M.%S %p\"\n"
              "END LC_TIME\n";
  }
  // Only LC_TIME is defined, which localedef warns of (and says in its
  // exit code); the locale is usable all the same.
  RunProcess("/usr/bin/localedef",
             {"-c", "-i", tree.Path("source"), "-f", "UTF-8", tree.Path("xx_XX.UTF-8")});
  // The layer adopts the environment's locale once, with its first date:
  // that comes first, so that the test's own stays.
  char date[64];
  char clock[64];
  platform::FormatLocalDateTime(0, date, sizeof date, clock, sizeof clock);
  setenv("LOCPATH", tree.Path().c_str(), 1);
  const std::string previous = std::setlocale(LC_TIME, nullptr);
  ASSERT_NE(nullptr, std::setlocale(LC_TIME, "xx_XX.UTF-8")) << "localedef made no locale";
  unsetenv("LOCPATH");

  ZoneSetting setting(kZones[0].zone);
  // The date does show the change at noon and with the offset.
  platform::FormatLocalDateTime(FileTimeOfUnix(1710055800 - 1), date, sizeof date,
                                clock, sizeof clock);
  EXPECT_STREQ("Sun 10.03.2024 am EST", date);
  EXPECT_STREQ("02.29.59 am", clock);
  ExpectKeptTextsAsFresh(TimesAround(kZones[0].changes));
  std::setlocale(LC_TIME, previous.c_str());
}

}  // namespace
}  // namespace ferrit::test
