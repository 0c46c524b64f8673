// Enumeration for POSIX: each pass walks the sorted listing of its
// directory, filtered with the Win32-style wildcard matcher, so runs are
// repeatable. Entries are described from their listing; stat is called only
// for links, for file systems that give no type, and for the records of a
// Full enumeration that are actually handed out, relative to the open
// directory.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/directory_access.h"
#include "platform/posix/file_time.h"
#include "platform/posix/held_details.h"
#include "platform/posix/wildcard.h"

namespace ferrit::platform {

struct FindHandle {
  FindHandle(const Directory& directory, const Listing& listing,
             std::string_view pattern, const FindOptions& options)
      : directory(directory),
        listing(listing),
        pattern(pattern),
        wildcard(this->pattern),
        options(options) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;

  const Directory& directory;
  const Listing& listing;
  std::string pattern;
  posix::Wildcard wildcard;  // refers to `pattern`
  FindOptions options;
  std::size_t next = 0;
};

namespace {

// The kind and detail bits that a stat result gives; the hidden and
// reparse-point bits come from the name and the listing.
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

// stat of `name` as `base` and `at` name it; 0 or the errno of the failure.
int StatAt(int base, const char* name, bool follow_links, struct stat& info) {
  return fstatat(base, name, &info, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) == 0
             ? 0
             : errno;
}

void BeginRecord(const char* name, FindRecord& record) {
  record.attributes = 0;
  record.last_write_time = 0;
  record.size = 0;
  record.examined = true;
  record.held_index = kNotHeld;
  if (name[0] == '.' && !IsDotsName(name)) record.attributes |= kAttributeHidden;
}

// Describes a link, or an entry whose type the listing left open, from stat
// of it through `base` and `name`; false when it turns out to be gone.
bool DescribeByStat(int base, const char* name, bool known_link,
                    FindDetail detail, FindRecord& record) {
  struct stat info;
  if (!known_link) {
    if (int error = StatAt(base, name, false, info))
      return !Vanished(error, record);
    if (!S_ISLNK(info.st_mode)) {
      ApplyStat(info, record);
      return true;
    }
  }
  // A link is an entry of the kind it leads to, like a Windows link created
  // for a file or a directory; a dangling link is a file.
  record.attributes |= kAttributeReparsePoint;
  if (StatAt(base, name, true, info) == 0) {
    ApplyStat(info, record);
    return true;
  }
  if (detail != FindDetail::Full) return true;
  if (int error = StatAt(base, name, false, info))
    return !Vanished(error, record);
  info.st_mode = S_IFREG | (info.st_mode & 0777);
  ApplyStat(info, record);
  return true;
}

// Fills `record` with the entry's kind and, for a Full record, its details;
// false when the entry turns out to be gone.
bool Describe(int base, const char* name, ListedType type, FindDetail detail,
              FindRecord& record) {
  BeginRecord(name, record);
  if (type == ListedType::Unknown || type == ListedType::Link)
    return DescribeByStat(base, name, type == ListedType::Link, detail, record);
  switch (type) {
    case ListedType::Directory: record.attributes |= kAttributeDirectory; break;
    case ListedType::File: record.attributes |= kAttributeArchive; break;
    case ListedType::Device: record.attributes |= kAttributeDevice; break;
    default: break;
  }
  if (detail == FindDetail::Full) {
    struct stat info;
    if (int error = StatAt(base, name, false, info))
      return !Vanished(error, record);
    ApplyStat(info, record);
  }
  return true;
}

void CopyName(std::string_view name, FindRecord& record) {
  // Names are at most NAME_MAX bytes, shorter than the record's room.
  std::size_t length = name.size();
  if (length >= kNameCapacity) length = kNameCapacity - 1;
  std::memcpy(record.name, name.data(), length);
  record.name[length] = '\0';
}

// Whether an entry of the listed type can be of a kind in `kinds`: a
// listed directory is never a file, and only directories, links and
// entries of unknown type can be directories.
bool MayBeWanted(ListedType type, EntryKinds kinds) {
  if ((kinds & kFileEntries) == 0)
    return type == ListedType::Directory || type == ListedType::Link ||
           type == ListedType::Unknown;
  if ((kinds & kDirectoryEntries) == 0) return type != ListedType::Directory;
  return true;
}

// The record of an entry examined ahead, as Describe would have made it.
void UseHeld(const char* name, const HeldDetail& held, FindRecord& record) {
  BeginRecord(name, record);
  record.attributes = held.attributes;
  record.last_write_time = held.last_write_time;
  record.size = held.size;
  record.examined = held.examined;
}

// Fills `record` with the next wanted entry; false at the end.
bool Advance(FindHandle& handle, FindRecord& record) {
  const Listing& listing = handle.listing;
  int base = DirectoryAccess::Descriptor(handle.directory);
  bool directories_only = (handle.options.kinds & kFileEntries) == 0;
  while (handle.next < listing.size()) {
    std::size_t at = handle.next++;
    const ListedEntry& entry = listing[at];
    if (!MayBeWanted(entry.type, handle.options.kinds)) continue;
    if (!handle.wildcard.Matches(listing.ViewOf(entry))) continue;
    const char* name = listing.NameOf(entry);
    listing.AwaitHeld(at);
    if (const HeldDetail* held = listing.HeldDetailOf(at)) {
      if (held->state == HeldDetail::Gone) continue;
      UseHeld(name, *held, record);
      record.held_index = static_cast<std::uint32_t>(at);
    } else if (!Describe(base, name, entry.type, handle.options.detail, record)) {
      continue;
    }
    if (directories_only && (record.attributes & kAttributeDirectory) == 0)
      continue;
    CopyName(listing.ViewOf(entry), record);
    return true;
  }
  return false;
}

// The directory named by its own search path: the open directory itself,
// or, where the path could not be opened as a directory (a file, say),
// whatever the path names.
bool DescribeNamed(const Directory& directory, const std::string& path,
                   const FindOptions& options, FindRecord& record) {
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || IsDotsName(name.c_str())) return false;
  BeginRecord(name.c_str(), record);
  struct stat info;
  if (directory.is_open()) {
    if (fstat(DirectoryAccess::Descriptor(directory), &info) != 0) return false;
    ApplyStat(info, record);
  } else {
    if (StatAt(AT_FDCWD, path.c_str(), false, info) != 0) return false;
    if (S_ISLNK(info.st_mode)) {
      if (!DescribeByStat(AT_FDCWD, path.c_str(), true, options.detail, record))
        return false;
    } else {
      ApplyStat(info, record);
    }
  }
  CopyName(name, record);
  return true;
}

}  // namespace

bool PrepareHeldDetails(const EnumerationPlan& plan, Listing& listing) {
  if (plan.options.detail != FindDetail::Full || plan.patterns.empty() || listing.size() == 0)
    return false;
  ListingArray<HeldDetail>& details = listing.held_details();
  details.clear();
  details.Reserve(listing.size());
  HeldDetail* held = details.Extend(listing.size());
  std::fill(held, held + listing.size(), HeldDetail{});
  return true;
}

void HoldDetails(int descriptor, const EnumerationPlan& plan, Listing& listing,
                 std::size_t first, std::size_t last) {
  std::vector<posix::Wildcard> wildcards;
  wildcards.reserve(plan.patterns.size());
  for (const std::string& pattern : plan.patterns) wildcards.emplace_back(pattern);
  HeldDetail* held = listing.held_details().data();
  last = std::min(last, listing.held_details().size());
  FindRecord record;
  for (std::size_t at = first; at < last; ++at) {
    const ListedEntry& entry = listing[at];
    if (!MayBeWanted(entry.type, plan.options.kinds)) continue;
    std::string_view name = listing.ViewOf(entry);
    if (IsDotsName(listing.NameOf(entry))) continue;
    bool wanted = false;
    for (const posix::Wildcard& wildcard : wildcards)
      if ((wanted = wildcard.Matches(name))) break;
    if (!wanted) continue;
    if (!Describe(descriptor, listing.NameOf(entry), entry.type, FindDetail::Full, record)) {
      held[at].state = HeldDetail::Gone;
      continue;
    }
    held[at] = {record.last_write_time, record.size, record.attributes,
                HeldDetail::Described, record.examined};
  }
}

void HoldDetails(int descriptor, const EnumerationPlan& plan, Listing& listing) {
  if (PrepareHeldDetails(plan, listing))
    HoldDetails(descriptor, plan, listing, 0, listing.size());
}

// A part of a large listing is examined through a descriptor of its own:
// every call relative to a descriptor counts one more user of its open
// file while it runs, and threads that share one descriptor take turns at
// that count's cache line. A chosen bound: below it, the open would cost
// more than the turns.
constexpr std::size_t kLeastEntriesForOwnDescriptor = 512;

void HoldDetails(const Directory& directory, const EnumerationPlan& plan, Listing& listing,
                 std::size_t first, std::size_t last) {
  if (!directory.is_open()) return;
  int descriptor = DirectoryAccess::Descriptor(directory);
  int own = -1;
  if (last - std::min(first, last) >= kLeastEntriesForOwnDescriptor)
    own = openat(descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  HoldDetails(own >= 0 ? own : descriptor, plan, listing, first, last);
  if (own >= 0) close(own);
}

std::size_t HeldEntryCount(const Listing& listing) {
  return listing.held_details().size();
}

bool HeldEntryAt(const Listing& listing, std::size_t index, HeldEntry& entry) {
  const HeldDetail* held = listing.HeldDetailOf(index);
  if (held == nullptr || held->state != HeldDetail::Described) return false;
  entry.name = listing.NameOf(listing[index]);
  entry.attributes = held->attributes;
  return true;
}

FindHandle* FindFirst(const Directory& directory, const Listing& listing,
                      std::string_view pattern, const FindOptions& options,
                      FindRecord& record) {
  if (options.match == FindMatch::Name) {
    // One record, handed out now: the handle only ends the enumeration.
    if (!DescribeNamed(directory, std::string(pattern), options, record))
      return nullptr;
    auto* handle = new FindHandle(directory, listing, "", options);
    handle->next = listing.size();
    return handle;
  }
  if (pattern.empty() || !directory.is_open()) return nullptr;
  auto* handle = new FindHandle(directory, listing, pattern, options);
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

bool DescribeEntry(const Directory& parent, const char* name, FindDetail detail,
                   FindRecord& record) {
  if (!parent.is_open() ||
      !Describe(DirectoryAccess::Descriptor(parent), name, ListedType::Unknown,
                detail, record))
    return false;
  CopyName(name, record);
  return true;
}

}  // namespace ferrit::platform
