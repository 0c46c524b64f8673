// Local date and time texts on Windows: the user's locale's short date and
// time, of the file time turned into local time as the system does it.
#include <windows.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/kept_texts.h"
#include "platform/platform.h"

namespace ferrit::platform {
namespace {

constexpr std::int64_t kUnitsPerSecond = 10000000;
constexpr std::int64_t kSecondsPerDay = 86400;

FILETIME FileTimeOf(std::uint64_t time) {
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(time);
  result.dwHighDateTime = static_cast<DWORD>(time >> 32);
  return result;
}

std::uint64_t ValueOf(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

void FormatDate(const SYSTEMTIME& fields, char* date, std::size_t capacity) {
  if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, &fields, nullptr, date,
                     static_cast<int>(capacity)) == 0 &&
      capacity > 0)
    date[0] = '\0';
}

void FormatTime(const SYSTEMTIME& fields, char* time, std::size_t capacity) {
  if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &fields, nullptr, time,
                     static_cast<int>(capacity)) == 0 &&
      capacity > 0)
    time[0] = '\0';
}

}  // namespace

void FormatLocalDateTime(std::uint64_t file_time, char* date,
                         std::size_t date_capacity, char* time,
                         std::size_t time_capacity) {
  if (date_capacity > 0) date[0] = '\0';
  if (time_capacity > 0) time[0] = '\0';
  FILETIME utc = FileTimeOf(file_time);
  FILETIME local;
  SYSTEMTIME fields;
  if (!FileTimeToLocalFileTime(&utc, &local) ||
      !FileTimeToSystemTime(&local, &fields))
    return;
  FormatDate(fields, date, date_capacity);
  FormatTime(fields, time, time_capacity);
}

// The system turns a file time into local time with the zone's bias of
// this moment, whatever the file's date: the texts are kept by the local
// time, which the conversion gives afresh for every file, and so follow a
// change of the bias during the run. The short date shows the local day
// alone, the time its hour, minute and second.
struct LocalTimeTexts::Kept {
  KeptSlots<SecondTexts, 64> seconds;
  KeptSlots<KeptText, 32> days;
  SecondTexts unkept;  // the texts of a time no slot takes
};

LocalTimeTexts::LocalTimeTexts() = default;
LocalTimeTexts::~LocalTimeTexts() = default;

LocalTimeText LocalTimeTexts::Format(std::uint64_t file_time) {
  FILETIME utc = FileTimeOf(file_time);
  FILETIME local;
  if (!FileTimeToLocalFileTime(&utc, &local)) return {};
  if (kept_ == nullptr) kept_ = std::make_unique<Kept>();
  const std::uint64_t local_time = ValueOf(local);
  // Beyond this no calendar date exists (FileTimeToSystemTime fails), and
  // the second that holds the limit is partly before it: such times are
  // formatted afresh, never kept.
  if (local_time >= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
                        kUnitsPerSecond) {
    SecondTexts& texts = kept_->unkept;
    texts.date.Clear();
    texts.time.Clear();
    SYSTEMTIME fields;
    if (FileTimeToSystemTime(&local, &fields)) {
      FormatDate(fields, texts.date.text, sizeof texts.date.text);
      texts.date.Take();
      FormatTime(fields, texts.time.text, sizeof texts.time.text);
      texts.time.Take();
    }
    return {texts.date.view(), texts.time.view()};
  }
  const std::int64_t second = static_cast<std::int64_t>(local_time) / kUnitsPerSecond;
  bool kept = false;
  SecondTexts& texts = kept_->seconds.Claim(second, kept);
  if (!kept) {
    texts.date.Clear();
    texts.time.Clear();
    SYSTEMTIME fields;
    if (FileTimeToSystemTime(&local, &fields)) {
      bool day_kept = false;
      KeptText& day = kept_->days.Claim(second / kSecondsPerDay, day_kept);
      if (!day_kept) {
        FormatDate(fields, day.text, sizeof day.text);
        day.Take();
      }
      texts.date = day;
      FormatTime(fields, texts.time.text, sizeof texts.time.text);
      texts.time.Take();
    }
  }
  return {texts.date.view(), texts.time.view()};
}

}  // namespace ferrit::platform
