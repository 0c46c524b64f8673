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
#include "platform/posix/regular_open.h"
#endif

namespace ferrit::platform {
namespace {

bool IsReadableFile(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_size >= 0;
}

#if defined(__linux__)
// Where the system opens regular files alone, one call does it all.
// Elsewhere the file is opened as a place alone (O_PATH): that reaches no driver and no
// FIFO, whatever the name leads to at that moment. Only a regular file,
// told on that very descriptor, is then opened for reading, through it, so
// nothing swapped in under the name meanwhile can be. Where the place
// cannot be opened again (no procfs at /proc, as in a container or a
// chroot without it), the file is not read at all: opening it by its name
// after a check is a race that a swap can win, which would open the FIFO
// or device then put there.
// -1 with errno telling why an open failed; 0 where nothing was short.
int OpenThroughPlace(int table, int base, const char* name, struct stat& info) {
  int place = table < 0 ? -1 : openat(base, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (place < 0) {
    if (table < 0) errno = 0;
    return -1;
  }
  int file = -1;
  int error = 0;
  if (fstat(place, &info) == 0 && IsReadableFile(info)) {
    file = posix::ReopenPlace(table, place);
    if (file < 0) error = errno;
  }
  close(place);
  errno = error;
  return file;
}
#endif

}  // namespace

FileOpener::FileOpener() {
#if defined(__linux__)
  regular_open_ = posix::RegularOpenWorks();
  if (!regular_open_) table_ = posix::OpenDescriptorTable();
#endif
}

FileOpener::~FileOpener() {
  if (table_ >= 0) close(table_);
}

FileSource::~FileSource() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool FileSource::Open(const FileOpener& opener, const Directory* directory, const char* name,
                      OpenResult* result) {
  if (result != nullptr) *result = OpenResult::Refused;
  if (name == nullptr || descriptor_ >= 0) return false;
  int base = directory != nullptr && directory->is_open()
                 ? DirectoryAccess::Descriptor(*directory)
                 : AT_FDCWD;
  struct stat info;
#if defined(__linux__)
  int file = -1;
  if (opener.regular_open_) {
    // Its size waits until a read needs it: most files are told apart by
    // their first bytes, which a read of the first page brings, and a
    // short page is the whole file.
    file = posix::OpenRegular(base, name);
    size_known_ = false;
  } else {
    file = OpenThroughPlace(opener.table_, base, name, info);
    // The place's size: the same file. Should it shrink, a read finds out.
    if (file >= 0) size_ = static_cast<std::uint64_t>(info.st_size);
    size_known_ = true;
  }
#else
  // No place to open a file through: reading by name after a check could
  // open what a swap put there.
  (void)opener;
  (void)base;
  int file = -1;
  errno = 0;
#endif
  if (file < 0) {
    if (result != nullptr) *result = OpenFailure(errno);
    return false;
  }
  descriptor_ = file;
  if (result != nullptr) *result = OpenResult::Opened;
  return true;
}

std::uint64_t FileSource::size() {
  if (!size_known_) LearnSize();
  return size_;
}

void FileSource::LearnSize() {
  struct stat info;
  size_ = descriptor_ >= 0 && fstat(descriptor_, &info) == 0 && IsReadableFile(info)
              ? static_cast<std::uint64_t>(info.st_size)
              : 0;
  size_known_ = true;
}

bool FileSource::FillPage(std::uint64_t page_offset) {
  page_valid_ = false;
  if (page_ == nullptr) page_.reset(new unsigned char[kPageSize]);
  std::size_t wanted =
      size_known_
          ? static_cast<std::size_t>(std::min<std::uint64_t>(kPageSize, size_ - page_offset))
          : kPageSize;
  std::size_t done = 0;
  while (done < wanted) {
    ssize_t got = pread(descriptor_, page_.get() + done, wanted - done,
                        static_cast<off_t>(page_offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 && !size_known_) {  // the end, where the size was not asked
      size_ = page_offset + done;
      size_known_ = true;
      break;
    }
    if (got <= 0) return false;  // an error, or the file shrank
    done += static_cast<std::size_t>(got);
  }
  page_offset_ = page_offset;
  page_length_ = done;
  page_valid_ = true;
  return true;
}

bool FileSource::Read(std::uint64_t offset, void* out, std::size_t length) {
  if (descriptor_ < 0) return false;
  if (!size_known_) {
    // Inside the first page the page itself tells whether the bytes are
    // there (read whole, it ends inside the file); beyond it the size must.
    if (offset > kPageSize || length > kPageSize - offset)
      LearnSize();
    else if ((!page_valid_ || page_offset_ != 0) && !FillPage(0))
      return false;
  }
  if (size_known_ ? offset > size_ || length > size_ - offset
                  : offset + length > page_length_)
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
