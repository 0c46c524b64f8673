// Local date and time texts on POSIX: strftime's "%x" and "%X" under the
// user's LC_TIME, in the local time zone.
#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/kept_texts.h"
#include "platform/platform.h"
#include "platform/posix/file_time.h"

namespace ferrit::platform {
namespace {

// Only the date and time follow the user's locale; numbers and character
// classes stay as the program writes them. Dates are formatted on the
// walk's thread alone.
void AdoptTimeLocale() {
  static const bool localized = std::setlocale(LC_TIME, "") != nullptr;
  static_cast<void>(localized);
}

void FormatDate(const struct tm& local, char* date, std::size_t capacity) {
  if (capacity == 0) return;
    // The locale's own short date is wanted, even where it has two-digit years.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
#endif
  if (std::strftime(date, capacity, "%x", &local) == 0) date[0] = '\0';
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}

void FormatTime(const struct tm& local, char* time, std::size_t capacity) {
  if (capacity > 0 && std::strftime(time, capacity, "%X", &local) == 0)
    time[0] = '\0';
}

// Whether a format of strftime shows the calendar day and nothing else, so
// that its text is the same all day: every conversion one of the day's
// fields (its names, numbers, week and era), with glibc's flags, width and
// modifiers. A time, a zone, or anything unknown says no.
bool ShowsTheDayAlone(const char* format) {
  for (const char* at = format; *at != '\0'; ++at) {
    if (*at != '%') continue;
    ++at;
    while (*at != '\0' && std::strchr("_-0^#", *at) != nullptr) ++at;
    while (*at >= '0' && *at <= '9') ++at;
    if (*at == 'E' || *at == 'O') ++at;
    if (*at == '\0' || std::strchr("aAbBhCdDeFgGjmuUVwWyYnt%", *at) == nullptr)
      return false;
  }
  return true;
}

// One key for each local calendar day.
std::int64_t DayOf(const struct tm& local) {
  return static_cast<std::int64_t>(local.tm_year) * 512 + local.tm_yday;
}

}  // namespace

void FormatLocalDateTime(std::uint64_t file_time, char* date,
                         std::size_t date_capacity, char* time,
                         std::size_t time_capacity) {
  AdoptTimeLocale();
  if (date_capacity > 0) date[0] = '\0';
  if (time_capacity > 0) time[0] = '\0';
  std::time_t seconds;
  if (!posix::UnixSecondsFromFileTime(file_time, seconds)) return;
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr) return;
  FormatDate(local, date, date_capacity);
  FormatTime(local, time, time_capacity);
}

// The texts of a second are those of its every instant: strftime sees
// whole seconds, and the time zone turns each second into one local time.
// The date of a local day is kept apart, for the seconds of that day met
// later, where the locale's date format shows the day alone.
struct LocalTimeTexts::Kept {
  bool date_shows_the_day_alone = false;
  KeptSlots<SecondTexts, 64> seconds;
  KeptSlots<KeptText, 32> days;
};

LocalTimeTexts::LocalTimeTexts() = default;
LocalTimeTexts::~LocalTimeTexts() = default;

LocalTimeText LocalTimeTexts::Format(std::uint64_t file_time) {
  std::time_t seconds;
  if (!posix::UnixSecondsFromFileTime(file_time, seconds)) return {};
  if (kept_ == nullptr) {
    AdoptTimeLocale();
    kept_ = std::make_unique<Kept>();
    kept_->date_shows_the_day_alone = ShowsTheDayAlone(nl_langinfo(D_FMT));
  }
  bool kept = false;
  SecondTexts& texts = kept_->seconds.Claim(seconds, kept);
  if (!kept) {
    texts.date.Clear();
    texts.time.Clear();
    struct tm local;
    if (localtime_r(&seconds, &local) != nullptr) {
      if (kept_->date_shows_the_day_alone) {
        bool day_kept = false;
        KeptText& day = kept_->days.Claim(DayOf(local), day_kept);
        if (!day_kept) {
          FormatDate(local, day.text, sizeof day.text);
          day.Take();
        }
        texts.date = day;
      } else {
        FormatDate(local, texts.date.text, sizeof texts.date.text);
        texts.date.Take();
      }
      FormatTime(local, texts.time.text, sizeof texts.time.text);
      texts.time.Take();
    }
  }
  return {texts.date.view(), texts.time.view()};
}

}  // namespace ferrit::platform
