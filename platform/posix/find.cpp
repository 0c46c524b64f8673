// Directory enumeration for POSIX: each pass walks the sorted listing of
// its directory (directory_listing.h), filtered with the Win32-style
// wildcard matcher, so runs are repeatable. Entries are described from
// their directory entry; stat is called only for links, for file systems
// that give no type, and for the records of a Full enumeration that are
// actually handed out.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/directory_listing.h"
#include "platform/posix/file_time.h"
#include "platform/posix/wildcard.h"

namespace ferrit::platform {

struct FindHandle {
  FindHandle(posix::Listing* listing, std::string_view pattern,
             const FindOptions& options);
  ~FindHandle();
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;

  posix::Listing* listing;
  std::string pattern;
  posix::Wildcard wildcard;  // refers to `pattern`
  FindOptions options;
  std::size_t next = 0;
  bool at_end = false;
};

namespace {

// The kind and detail bits that a stat result gives; the hidden and
// reparse-point bits come from the name and the directory entry.
void ApplyStat(const struct stat& info, FindRecord& record) {
  record.attributes &= kAttributeHidden | kAttributeReparsePoint;
  if (S_ISDIR(info.st_mode)) {
    record.attributes |= kAttributeDirectory;
  } else if (S_ISREG(info.st_mode)) {
    record.attributes |= kAttributeArchive;
    record.size = static_cast<std::uint64_t>(info.st_size);
  } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    record.attributes |= kAttributeDevice;
  }
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    record.attributes |= kAttributeReadOnly;
  record.last_write_time = posix::FileTimeFromUnix(
      info.st_mtim.tv_sec, static_cast<std::uint32_t>(info.st_mtim.tv_nsec));
}

// What a failed stat says of an entry: gone, or there but not examined.
bool Vanished(int error, FindRecord& record) {
  if (error == ENOENT) return true;
  record.examined = false;
  return false;
}

// Fills `record` with the entry's kind and, for a Full record, its details;
// false when the entry turns out to be gone.
bool Describe(const posix::Listing& listing, const char* name,
              unsigned char type, FindDetail detail, FindRecord& record) {
  record.attributes = 0;
  record.last_write_time = 0;
  record.size = 0;
  record.examined = true;
  if (name[0] == '.' && !IsDotsName(name)) record.attributes |= kAttributeHidden;
  struct stat info;
  if (type == DT_UNKNOWN) {
    if (int error = posix::StatListingEntry(listing, name, false, info))
      return !Vanished(error, record);
    if (!S_ISLNK(info.st_mode)) {
      ApplyStat(info, record);
      return true;
    }
    type = DT_LNK;
  }
  if (type == DT_LNK) {
    // A link is an entry of the kind it leads to, like a Windows link
    // created for a file or a directory; a dangling link is a file.
    record.attributes |= kAttributeReparsePoint;
    if (posix::StatListingEntry(listing, name, true, info) == 0) {
      ApplyStat(info, record);
      return true;
    }
    if (detail != FindDetail::Full) return true;
    if (int error = posix::StatListingEntry(listing, name, false, info))
      return !Vanished(error, record);
    info.st_mode = S_IFREG | (info.st_mode & 0777);
    ApplyStat(info, record);
    return true;
  }
  switch (type) {
    case DT_DIR: record.attributes |= kAttributeDirectory; break;
    case DT_REG: record.attributes |= kAttributeArchive; break;
    case DT_CHR:
    case DT_BLK: record.attributes |= kAttributeDevice; break;
    default: break;
  }
  if (detail == FindDetail::Full) {
    if (int error = posix::StatListingEntry(listing, name, false, info))
      return !Vanished(error, record);
    ApplyStat(info, record);
  }
  return true;
}

// Fills `record` with the next wanted entry; false at the end.
bool Advance(FindHandle& handle, FindRecord& record) {
  const posix::Listing& listing = *handle.listing;
  bool directories_only = (handle.options.kinds & kFileEntries) == 0;
  while (handle.next < listing.entries.size()) {
    const posix::ListingEntry& entry = listing.entries[handle.next++];
    if (directories_only && !posix::MayBeDirectory(entry.type)) continue;
    const char* name = listing.NameOf(entry);
    std::string_view spelled(name, entry.name_length);
    // A directory named by its own path is that one name, even when the
    // name holds '*' or '?'.
    if (handle.options.match == FindMatch::Name ? spelled != handle.pattern
                                                : !handle.wildcard.Matches(spelled))
      continue;
    if (!Describe(listing, name, entry.type, handle.options.detail, record))
      continue;
    if (directories_only && (record.attributes & kAttributeDirectory) == 0)
      continue;
    // Names are at most NAME_MAX bytes, shorter than the record's room.
    std::size_t length = entry.name_length;
    if (length >= kNameCapacity) length = kNameCapacity - 1;
    std::memcpy(record.name, name, length);
    record.name[length] = '\0';
    return true;
  }
  handle.at_end = true;
  return false;
}

}  // namespace

FindHandle::FindHandle(posix::Listing* listing_in, std::string_view pattern_in,
                       const FindOptions& options_in)
    : listing(listing_in),
      pattern(pattern_in),
      wildcard(pattern),
      options(options_in) {}

FindHandle::~FindHandle() {
  // Only a pass that ran to its end hands its listing on: one abandoned
  // part-way (the match limit) is the last pass of its search.
  posix::ReleaseListing(listing,
                        at_end && options.follow_up == FindFollowUp::SameDirectory);
}

FindHandle* FindFirst(const char* search_path, FindRecord& record,
                      const FindOptions& options) {
  const char* slash = std::strrchr(search_path, '/');
  const char* pattern = slash != nullptr ? slash + 1 : search_path;
  if (*pattern == '\0') return nullptr;

  std::string_view directory = ".";
  if (slash != nullptr) {
    std::size_t length = static_cast<std::size_t>(slash - search_path);
    if (length == 0) length = 1;  // "/name": the root directory
    if (length >= kPathCapacity) return nullptr;
    directory = std::string_view(search_path, length);
  }
  posix::Listing* listing = posix::AcquireListing(directory);
  if (listing == nullptr) return nullptr;
  // The last pass over a directory that wants its subdirectories only (the
  // descent) need not hold the other names while it walks the subtree.
  if ((options.kinds & kFileEntries) == 0 &&
      options.follow_up == FindFollowUp::None && listing->references == 1)
    posix::KeepOnlyDirectories(*listing);
  if (options.descent) posix::EnterSubdirectories(*listing);
  auto* handle = new FindHandle(listing, pattern, options);
  if (!Advance(*handle, record)) {
    delete handle;
    return nullptr;
  }
  return handle;
}

bool FindNext(FindHandle* handle, FindRecord& record) {
  return handle != nullptr && Advance(*handle, record);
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
