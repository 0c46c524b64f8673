// File services used by the version column on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/posix/elf_section.h"
#include "platform/posix/file_source.h"
#include "platform/posix/file_time.h"
#include "platform/posix/own_version_section.h"
#include "platform/posix/pe_version.h"

namespace ferrit::platform {
namespace {

// There is no version service here: the block is read from the file, the
// version resource of a PE image or, for this program's own file and any
// other built with it, the section that carries its block.
bool FindVersionBlock(const char* name, FileSource& file, ByteRange& block) {
  char own[kPathCapacity];
  if (name == nullptr) {
    std::size_t length = GetOwnProgramPath(own, sizeof own);
    if (length == 0 || length >= sizeof own) return false;
    name = own;
  }
  return file.Open(name) && (FindPeVersionResource(file, block) ||
                             FindElfSection(file, kOwnVersionSectionName, block));
}

}  // namespace

std::uint32_t GetVersionBlockSize(const char* name) {
  FileSource file;
  ByteRange block;
  return FindVersionBlock(name, file, block) ? block.size : 0;
}

bool GetVersionBlock(const char* name, std::uint32_t size, void* block) {
  FileSource file;
  ByteRange found;
  if (block == nullptr || !FindVersionBlock(name, file, found)) return false;
  // The file may have changed since its size was asked: copy what fits and
  // leave no byte of the caller's block unset.
  std::uint32_t copied = found.size < size ? found.size : size;
  if (!file.Read(found.offset, block, copied)) return false;
  std::memset(static_cast<unsigned char*>(block) + copied, 0, size - copied);
  return true;
}

bool GetFileCreationTime(const char* name, std::uint64_t& creation_time) {
  struct statx info;
  if (statx(AT_FDCWD, name, 0, STATX_BTIME, &info) != 0) return false;
  if ((info.stx_mask & STATX_BTIME) == 0) return false;
  creation_time =
      posix::FileTimeFromUnix(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
  return creation_time != posix::kNoFileTime;
}

std::size_t FindModuleFile(const char* name, char* buffer,
                           std::size_t capacity) {
  if (name == nullptr || name[0] != '/') return 0;
  return GetFullPath(name, capacity, buffer, nullptr);
}

}  // namespace ferrit::platform
