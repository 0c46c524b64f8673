// Process-wide services on POSIX: raw output, the program's path, heap.
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/locale_encoding.h"

namespace ferrit::platform {

void InitializeProcess() {
  // Nothing to do at the start: the dates' locale is loaded with the first
  // date (local_time.cpp), as loading it costs more than a search of a
  // small tree that shows none.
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
