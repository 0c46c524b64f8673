// A regular file read for the version layer, where there is no version
// service.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/directory_access.h"
#if defined(__linux__)
#include "platform/posix/place_reopen.h"
#endif

namespace ferrit::platform {
namespace {

bool IsReadableFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_size >= 0;
}

#if defined(__linux__)
// Opens the file as a place alone (O_PATH): that reaches no driver and no
// FIFO, whatever the name leads to at that moment. Only a regular file,
// told on that very descriptor, is then opened for reading, through it, so
// nothing swapped in under the name meanwhile can be. Where the place
// cannot be opened again (no procfs at /proc, as in a container or a
// chroot without it), the file is not read at all: opening it by its name
// after a check is a race that a swap can win, which would open the FIFO
// or device then put there.
int OpenThroughPlace(int base, const char* name, struct stat& info) {
  int place = openat(base, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (place < 0) return -1;
  int file = -1;
  struct stat place_info;
  int table = -1;
  if (fstat(place, &place_info) == 0 && IsReadableFile(place_info) &&
      (table = open(posix::kDescriptorTable, O_PATH | O_DIRECTORY | O_CLOEXEC)) >= 0) {
    file = posix::ReopenPlace(table, place, place_info, info);
    close(table);
  }
  close(place);
  return file;
}
#endif

}  // namespace

FileSource::~FileSource() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool FileSource::Open(const Directory* directory, const char* name) {
  if (name == nullptr || descriptor_ >= 0) return false;
  int base = directory != nullptr && directory->is_open()
                 ? DirectoryAccess::Descriptor(*directory)
                 : AT_FDCWD;
  struct stat info;
#if defined(__linux__)
  int file = OpenThroughPlace(base, name, info);
#else
  // No place to open a file through: reading by name after a check could
  // open what a swap put there.
  (void)base;
  int file = -1;
#endif
  if (file < 0) return false;
  descriptor_ = file;
  size_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

bool FileSource::FillPage(std::uint64_t page_offset) {
  page_valid_ = false;
  if (page_ == nullptr) page_.reset(new unsigned char[kPageSize]);
  std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(kPageSize, size_ - page_offset));
  std::size_t done = 0;
  while (done < wanted) {
    ssize_t got = pread(descriptor_, page_.get() + done, wanted - done,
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
    std::memcpy(target, page_.get() + within, part);
    target += part;
    offset += part;
    length -= part;
  }
  return true;
}

}  // namespace ferrit::platform
