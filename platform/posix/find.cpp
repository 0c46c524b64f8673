// Directory enumeration for POSIX: the directory is read once when the
// enumeration opens, filtered with the Win32-style wildcard matcher and
// sorted by bytes so that runs are repeatable. The directory is closed
// before FindFirst returns, so a deep descent holds no descriptor per level.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/find_stats.h"
#include "platform/posix/wildcard.h"

namespace ferrit::platform {

struct FindHandle {
  FindHandle();
  ~FindHandle();
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;

  struct Item {
    std::uint32_t name_offset;
    std::uint32_t attributes;
    std::uint64_t last_write_time;
    std::uint64_t size;
  };
  std::vector<char> names;
  std::vector<Item> items;
  std::size_t next = 0;
};

namespace {

std::size_t open_find_handles = 0;

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochInFileTime = 116444736000000000ULL;

std::uint64_t ToFileTime(const struct timespec& time) {
  if (time.tv_sec < 0) return 0;
  return kUnixEpochInFileTime +
         static_cast<std::uint64_t>(time.tv_sec) * 10000000ULL +
         static_cast<std::uint64_t>(time.tv_nsec) / 100;
}

bool IsDots(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The kind and detail bits that a stat result gives; the hidden and
// reparse-point bits come from the name and the directory entry.
void ApplyStat(const struct stat& info, FindHandle::Item& item) {
  item.attributes &= kAttributeHidden | kAttributeReparsePoint;
  if (S_ISDIR(info.st_mode)) {
    item.attributes |= kAttributeDirectory;
  } else if (S_ISREG(info.st_mode)) {
    item.attributes |= kAttributeArchive;
    item.size = static_cast<std::uint64_t>(info.st_size);
  } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    item.attributes |= kAttributeDevice;
  }
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    item.attributes |= kAttributeReadOnly;
  item.last_write_time = ToFileTime(info.st_mtim);
}

void Describe(int directory, const char* name, unsigned char type,
              FindDetail detail, FindHandle::Item& item) {
  item.attributes = 0;
  item.last_write_time = 0;
  item.size = 0;
  if (name[0] == '.' && !IsDots(name)) item.attributes |= kAttributeHidden;
  struct stat info;
  if (type == DT_UNKNOWN) {
    if (fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISLNK(info.st_mode)) {
      type = DT_LNK;
    } else {
      ApplyStat(info, item);
      return;
    }
  }
  if (type == DT_LNK) {
    // A link is an entry of the kind it leads to, like a Windows link
    // created for a file or a directory; a dangling link is a file.
    item.attributes |= kAttributeReparsePoint;
    if (fstatat(directory, name, &info, 0) == 0 ||
        (detail == FindDetail::Full &&
         fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) == 0)) {
      if (S_ISLNK(info.st_mode)) info.st_mode = S_IFREG | (info.st_mode & 0777);
      ApplyStat(info, item);
    }
    return;
  }
  switch (type) {
    case DT_DIR: item.attributes |= kAttributeDirectory; break;
    case DT_REG: item.attributes |= kAttributeArchive; break;
    case DT_CHR:
    case DT_BLK: item.attributes |= kAttributeDevice; break;
    default: break;
  }
  if (detail == FindDetail::Full &&
      fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
    ApplyStat(info, item);
}

void Fill(const FindHandle& handle, const FindHandle::Item& item,
          FindRecord& record) {
  record.attributes = item.attributes;
  record.last_write_time = item.last_write_time;
  record.size = item.size;
  const char* name = handle.names.data() + item.name_offset;
  std::size_t length = std::strlen(name);
  if (length >= kNameCapacity) length = kNameCapacity - 1;
  std::memcpy(record.name, name, length);
  record.name[length] = '\0';
}

}  // namespace

FindHandle::FindHandle() { ++open_find_handles; }
FindHandle::~FindHandle() { --open_find_handles; }

namespace posix {
std::size_t OpenFindHandleCount() { return open_find_handles; }
}  // namespace posix

FindHandle* FindFirst(const char* search_path, FindRecord& record,
                      FindDetail detail, FindMatch match) {
  const char* slash = std::strrchr(search_path, '/');
  const char* pattern = slash != nullptr ? slash + 1 : search_path;
  if (*pattern == '\0') return nullptr;

  char directory_path[kPathCapacity];
  if (slash == nullptr) {
    std::strcpy(directory_path, ".");
  } else {
    std::size_t length = static_cast<std::size_t>(slash - search_path);
    if (length == 0) length = 1;  // "/name": the root directory
    if (length >= sizeof directory_path) return nullptr;
    std::memcpy(directory_path, search_path, length);
    directory_path[length] = '\0';
  }

  int descriptor =
      open(directory_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return nullptr;
  DIR* stream = fdopendir(descriptor);
  if (stream == nullptr) {
    close(descriptor);
    return nullptr;
  }

  auto* handle = new FindHandle;
  std::vector<unsigned char> types;
  while (const struct dirent* entry = readdir(stream)) {
    if (match == FindMatch::Name ? std::strcmp(pattern, entry->d_name) != 0
                                 : !posix::MatchesWildcard(pattern, entry->d_name))
      continue;
    std::size_t length = std::strlen(entry->d_name);
    FindHandle::Item item{};
    item.name_offset = static_cast<std::uint32_t>(handle->names.size());
    handle->names.insert(handle->names.end(), entry->d_name,
                         entry->d_name + length + 1);
    handle->items.push_back(item);
    types.push_back(entry->d_type);
  }

  // Describe before sorting, while the types still line up with the items.
  for (std::size_t i = 0; i < handle->items.size(); ++i)
    Describe(descriptor, handle->names.data() + handle->items[i].name_offset,
             types[i], detail, handle->items[i]);
  closedir(stream);

  const char* names = handle->names.data();
  std::sort(handle->items.begin(), handle->items.end(),
            [names](const FindHandle::Item& a, const FindHandle::Item& b) {
              return std::strcmp(names + a.name_offset,
                                 names + b.name_offset) < 0;
            });

  if (handle->items.empty()) {
    delete handle;
    return nullptr;
  }
  Fill(*handle, handle->items[0], record);
  handle->next = 1;
  return handle;
}

bool FindNext(FindHandle* handle, FindRecord& record) {
  if (handle == nullptr || handle->next >= handle->items.size()) return false;
  Fill(*handle, handle->items[handle->next++], record);
  return true;
}

void FindClose(FindHandle* handle) { delete handle; }

bool GetDirectoryIdentity(const char* path, DirectoryIdentity& identity) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

}  // namespace ferrit::platform
