// Process-wide services on POSIX: locale, raw output, dates, heap.
#include <unistd.h>

#include <cerrno>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/posix/file_time.h"
#include "platform/posix/locale_encoding.h"

namespace ferrit::platform {

void InitializeProcess() {
  // Nothing to do at the start: the dates' locale is loaded with the first
  // date (FormatLocalDateTime), as loading it costs more than a search of
  // a small tree that shows none.
}

namespace {
int DescriptorOf(StandardStream stream) {
  return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}
}  // namespace

bool IsTerminal(StandardStream stream) {
  return isatty(DescriptorOf(stream)) == 1;
}

TerminalEncoding GetTerminalEncoding() {
  return posix::LocaleIsUtf8() ? TerminalEncoding::Utf8
                               : TerminalEncoding::SingleByteC1Controls;
}

bool WriteStandardStream(StandardStream stream, const char* data,
                         std::size_t size, std::string& cause) {
  int descriptor = DescriptorOf(stream);
  while (size > 0) {
    ssize_t written = write(descriptor, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      cause = written < 0 ? std::strerror(errno) : "Nothing was written";
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void FormatLocalDateTime(std::uint64_t file_time, char* date,
                         std::size_t date_capacity, char* time,
                         std::size_t time_capacity) {
  // Only the date and time follow the user's locale; numbers and character
  // classes stay as the program writes them. Dates are formatted on the
  // walk's thread alone.
  static const bool localized = std::setlocale(LC_TIME, "") != nullptr;
  static_cast<void>(localized);
  if (date_capacity > 0) date[0] = '\0';
  if (time_capacity > 0) time[0] = '\0';
  std::time_t seconds;
  if (!posix::UnixSecondsFromFileTime(file_time, seconds)) return;
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr) return;
    // The locale's own short date is wanted, even where it has two-digit years.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
#endif
  if (date_capacity > 0 && std::strftime(date, date_capacity, "%x", &local) == 0)
    date[0] = '\0';
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  if (time_capacity > 0 && std::strftime(time, time_capacity, "%X", &local) == 0)
    time[0] = '\0';
}

bool GetOwnProgramPath(std::string& path) {
  // The link's length is not known before it is read: the room doubles
  // until the whole target fits.
  path.assign(256, '\0');
  for (;;) {
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) {
      path.clear();
      return false;
    }
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return true;
    }
    path.resize(path.size() * 2);
  }
}

void* HeapAllocate(std::size_t size) { return std::malloc(size); }
void HeapRelease(void* block) { std::free(block); }

}  // namespace ferrit::platform
