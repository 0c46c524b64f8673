// A regular file read for the version layer, where there is no version
// service.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace ferrit::platform {

FileSource::~FileSource() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool FileSource::Open(const char* name) {
  if (name == nullptr || descriptor_ >= 0) return false;
  struct stat info;
  if (stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // The name may be replaced by a FIFO between the check and the open: with
  // O_NONBLOCK the open cannot wait for a writer, and the second check
  // refuses what was opened.
  descriptor_ = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) return false;
  if (fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size < 0) {
    close(descriptor_);
    descriptor_ = -1;
    return false;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool FileSource::FillPage(std::uint64_t page_offset) {
  page_valid_ = false;
  std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(kPageSize, size_ - page_offset));
  std::size_t done = 0;
  while (done < wanted) {
    ssize_t got = pread(descriptor_, page_ + done, wanted - done,
                        static_cast<off_t>(page_offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the file shrank
    done += static_cast<std::size_t>(got);
  }
  page_offset_ = page_offset;
  page_length_ = done;
  page_valid_ = true;
  return true;
}

bool FileSource::Read(std::uint64_t offset, void* out, std::size_t length) {
  if (descriptor_ < 0 || offset > size_ || length > size_ - offset)
    return false;
  unsigned char* target = static_cast<unsigned char*>(out);
  while (length > 0) {
    std::uint64_t page_offset = offset - offset % kPageSize;
    if (!page_valid_ || page_offset_ != page_offset) {
      if (!FillPage(page_offset)) return false;
    }
    std::size_t within = static_cast<std::size_t>(offset - page_offset);
    if (within >= page_length_) return false;
    std::size_t part = std::min(length, page_length_ - within);
    std::memcpy(target, page_ + within, part);
    target += part;
    offset += part;
    length -= part;
  }
  return true;
}

}  // namespace ferrit::platform
