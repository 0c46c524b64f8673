// Directories and their enumeration on Windows. A directory is its path
// text: the system's own FindFirstFileExA takes a path and matches each
// pattern (long and short names) itself, in the order it keeps. A path
// beyond the "A" calls' reach, and a pattern the system could take for a
// device, go to the wide calls in their extended-length form, the names
// coming back in the process's code page as before; a directory's entries
// are looked at and opened by name in that form alone. A reader ahead of
// the walk runs the walk's enumerations of a directory and keeps their
// records in its listing; the walk's FindFirst hands them out.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/directory_access.h"
#include "platform/win32/wide_path.h"

namespace ferrit::platform {

// An enumeration the system runs now, or one held in a listing read ahead:
// its records from `next` to `end`.
struct FindHandle {
  HANDLE system = INVALID_HANDLE_VALUE;
  const Listing* listing = nullptr;
  std::uint32_t next = 0;
  std::uint32_t end = 0;
};

namespace {

// The pattern with which the descent lists a directory's subdirectories.
constexpr std::string_view kDescentPattern = "*.*";

std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

void Fill(const WIN32_FIND_DATAA& data, FindRecord& record) {
  record.attributes = data.dwFileAttributes;
  record.last_write_time =
      Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  record.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
  record.examined = true;
  record.held_index = kNotHeld;
  static_assert(sizeof record.name >= sizeof data.cFileName);
  std::memcpy(record.name, data.cFileName, sizeof data.cFileName);
  record.name[sizeof data.cFileName - 1] = '\0';
}

// The record of a wide call in the form of the "A" calls; false when the
// name has no form in the process's code page that fits the record.
bool NarrowRecord(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA& data) {
  std::string name;
  if (!win32::AnsiFromWide(wide.cFileName, name) || name.size() >= sizeof data.cFileName)
    return false;
  data.dwFileAttributes = wide.dwFileAttributes;
  data.ftCreationTime = wide.ftCreationTime;
  data.ftLastAccessTime = wide.ftLastAccessTime;
  data.ftLastWriteTime = wide.ftLastWriteTime;
  data.nFileSizeHigh = wide.nFileSizeHigh;
  data.nFileSizeLow = wide.nFileSizeLow;
  data.dwReserved0 = wide.dwReserved0;
  data.dwReserved1 = wide.dwReserved1;
  std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
  data.cAlternateFileName[0] = '\0';
  return true;
}

// The short name is never read, so the system need not fill it in; large
// fetches ask for more entries per call. Limiting to directories is
// advisory, and callers check each kind anyway. `directory` is a path text
// ending in a separator (or empty), `pattern` the last component, matched by
// the system.
HANDLE FindFirstEntry(std::string_view directory, std::string_view pattern,
                      bool directories_only, WIN32_FIND_DATAA& data) {
  const FINDEX_SEARCH_OPS search =
      directories_only ? FindExSearchLimitToDirectories : FindExSearchNameMatch;
  std::string search_path(directory);
  search_path += pattern;
  // Made a full path, a pattern such as "nul" or "con.*" names the device,
  // and the system reports it as an entry ("\\.\nul", dated 1601) that no
  // directory lists; in the extended form it is matched against the
  // directory's names like any other.
  if (win32::FitsAnsiCalls(search_path) && !win32::MayNameDevice(pattern)) {
    HANDLE handle = FindFirstFileExA(search_path.c_str(), FindExInfoBasic, &data,
                                     search, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
      // Systems before Windows 7 know neither the basic level nor large
      // fetches.
      handle = FindFirstFileA(search_path.c_str(), &data);
    }
    return handle;
  }
  // Only the directory takes the extended form: the pattern stays as
  // written, since making a full path of it would drop a trailing dot
  // ("*." names the entries without an extension).
  std::wstring wide_path = win32::ExtendedEntryPath(search_path);
  if (wide_path.empty()) return INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW wide;
  HANDLE handle = FindFirstFileExW(wide_path.c_str(), FindExInfoBasic, &wide, search,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (handle == INVALID_HANDLE_VALUE) return handle;
  // A name the record cannot hold in the process's code page is passed
  // over: no name is shown cut.
  while (!NarrowRecord(wide, data)) {
    if (FindNextFileW(handle, &wide) == 0) {
      ::FindClose(handle);
      return INVALID_HANDLE_VALUE;
    }
  }
  return handle;
}

// The owner of an enumeration of the system's: closed when it goes, also
// when the records it reads find no memory.
class SystemFind {
 public:
  explicit SystemFind(HANDLE handle) : handle_(handle) {}
  ~SystemFind() {
    if (handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
  }
  SystemFind(const SystemFind&) = delete;
  SystemFind& operator=(const SystemFind&) = delete;
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Whether a text names a directory from a drive's root or a share's.
bool IsFullText(std::string_view text) {
  return (text.size() >= 3 && text[1] == ':' && text[2] == '\\') ||
         (text.size() >= 2 && text[0] == '\\' && text[1] == '\\');
}

// A directory's text ends in its separator, so that a pattern or a name
// follows it directly; the empty text (the current directory) stays empty.
std::string DirectoryText(std::string_view text) {
  std::string directory(text);
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  return directory;
}

// The full path of a directory's text, on which its subdirectories' texts
// are built: so every directory below the top is named by its full path,
// whose length says which calls reach it.
std::string FullText(const std::string& text) {
  std::string full;
  if (text.empty() ? !GetFullPath(".", full) : !GetFullPath(text.c_str(), full))
    return text;
  if (!full.empty() && full.back() != '\\') full += '\\';
  return full;
}

// `path` is a directory's text, which ends in a separator, or ".".
bool IdentityOfPath(const std::string& path, DirectoryIdentity& identity) {
  // Backup semantics open a directory; no access right is needed to read
  // its identity.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  std::wstring extended = win32::ExtendedEntryPath(path);
  if (extended.empty()) return false;
  HANDLE file = CreateFileW(extended.c_str(), 0, kShare, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
  return true;
}

// The path that names an open directory, without the separator its text
// ends in (but for a drive's root), as its parent's text and its name
// spell it.
std::string PathOf(const Directory& directory) {
  std::string path = DirectoryAccess::Text(directory);
  if (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':')
    path.pop_back();
  return path.empty() ? std::string(".") : path;
}

// What a path shows of the directory it names, without opening it: an
// identity costs an open of its own, under Wine dearer than reading the
// directory. False when it names no directory. The path's last component
// is a listed name, asked for in the extended form: "COM1" is a directory
// here, not the serial port.
bool SeenAt(const std::string& path, Directory::Seen& seen) {
  std::wstring extended = win32::ExtendedEntryPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (extended.empty() ||
      !GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data))
    return false;
  seen.created = Join(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime);
  seen.written =
      Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
  seen.attributes = data.dwFileAttributes;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// What a root's text names, looked up without its trailing separators (a
// file is no directory with one, and the lookup fails otherwise): nothing,
// something that is no directory, or, for None, a directory or whatever
// cannot be told (no permission, a device not ready).
RootProblem ProblemOfRoot(std::string_view text) {
  std::string path = text.empty() ? std::string(".") : std::string(text);
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
         path[path.size() - 2] != ':')
    path.pop_back();
  std::size_t cut = path.find_last_of("\\/:");
  std::string_view last = std::string_view(path).substr(cut == std::string::npos ? 0 : cut + 1);
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  if (win32::FitsAnsiCalls(path) && !win32::MayNameDevice(last)) {
    attributes = GetFileAttributesA(path.c_str());
  } else if (win32::MayNameDevice(last)) {
    // Looked up as the entry its directory lists, as it is enumerated,
    // never as the device the system would make of the name.
    std::wstring wide = win32::ExtendedEntryPath(path);
    if (wide.empty()) return RootProblem::None;
    attributes = GetFileAttributesW(wide.c_str());
  } else {
    std::wstring wide = win32::ExtendedPath(path);
    if (wide.empty()) return RootProblem::None;
    attributes = GetFileAttributesW(wide.c_str());
  }
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RootProblem::None
                                                        : RootProblem::NotADirectory;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return RootProblem::Missing;
    default:
      return RootProblem::None;
  }
}

// Adds `text` to the listing's names, each of which ends in a zero byte;
// its offset among them.
std::uint32_t AddName(Listing& listing, std::string_view text) {
  auto offset = static_cast<std::uint32_t>(listing.names().size());
  listing.names().Reserve(text.size() + 1);
  char* at = listing.names().Extend(text.size() + 1);
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  return offset;
}

const HeldEnumeration* FindHeld(const Listing& listing, std::string_view pattern,
                                bool directories_only) {
  for (const HeldEnumeration& held : listing.held_enumerations()) {
    std::string_view held_pattern(listing.names().data() + held.pattern_offset,
                                  held.pattern_length);
    if (held.directories_only == directories_only && held_pattern == pattern)
      return &held;
  }
  return nullptr;
}

// Runs the enumeration that FindFirst would run for `pattern` in the
// directory named by `text`, and keeps its records in `listing`; false when
// the system found none. A pattern too long to be kept is not run: no
// search path holds it, and FindFirst makes that enumeration itself.
bool HoldEnumeration(const std::string& text, std::string_view pattern,
                     bool directories_only, Listing& listing) {
  if (pattern.size() > UINT16_MAX) return false;
  HeldEnumeration held;
  held.pattern_offset = AddName(listing, pattern);
  held.pattern_length = static_cast<std::uint16_t>(pattern.size());
  held.directories_only = directories_only;
  held.first = static_cast<std::uint32_t>(listing.held_records().size());
  WIN32_FIND_DATAA data;
  SystemFind find(FindFirstEntry(text, pattern, directories_only, data));
  if (find) {
    do {
      HeldRecord kept;
      kept.attributes = data.dwFileAttributes;
      kept.last_write_time =
          Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
      kept.size = Join(data.nFileSizeHigh, data.nFileSizeLow);
      data.cFileName[sizeof data.cFileName - 1] = '\0';
      kept.name_offset = AddName(listing, data.cFileName);
      listing.held_records().Reserve(1);
      *listing.held_records().Extend(1) = kept;
    } while (FindNextFileA(find.get(), &data) != 0);
  }
  held.count = static_cast<std::uint32_t>(listing.held_records().size()) - held.first;
  listing.held_enumerations().Reserve(1);
  *listing.held_enumerations().Extend(1) = held;
  return static_cast<bool>(find);
}

// Lists a subdirectory for the descent, its name already among the
// listing's names.
void ListSubdirectory(Listing& listing, std::uint32_t name_offset, std::size_t length,
                      std::uint32_t attributes) {
  listing.entries().Reserve(1);
  ListedEntry& entry = *listing.entries().Extend(1);
  entry.name_offset = name_offset;
  entry.name_length = static_cast<std::uint16_t>(length);
  entry.type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ListedType::LinkedDirectory
                                                           : ListedType::Directory;
}

void FillHeld(const Listing& listing, std::size_t index, FindRecord& record) {
  listing.AwaitHeld(index);
  const HeldRecord& held = listing.held_records()[index];
  record.held_index = static_cast<std::uint32_t>(index);
  record.attributes = held.attributes;
  record.last_write_time = held.last_write_time;
  record.size = held.size;
  record.examined = true;
  const char* name = listing.names().data() + held.name_offset;
  std::memcpy(record.name, name, std::strlen(name) + 1);
}

}  // namespace

void Directory::Close() {
  text_.clear();
  identity_ = {};
  seen_ = {};
  open_ = false;
  mount_root_ = false;
  traits_ = 0;
}

OpenResult OpenRootDirectory(std::string_view text, Directory& directory,
                             RootProblem* problem) {
  DirectoryAccess::Adopt(directory, DirectoryText(text));
  if (problem != nullptr) *problem = ProblemOfRoot(text);
  return OpenResult::Opened;
}

// What a path names is known only when it is enumerated or opened: the
// enumerations of a directory that is gone find nothing. Links are guarded
// against by the walk, which reads their identity.
OpenResult OpenSubdirectory(const Directory& parent, const char* name,
                            const DirectoryIdentity&, SubdirectoryMatch,
                            Directory& directory) {
  if (!parent.is_open()) return OpenResult::Refused;
  const std::string& parent_text = DirectoryAccess::Text(parent);
  std::string text = IsFullText(parent_text) ? parent_text : FullText(parent_text);
  text += name;
  text += '\\';
  DirectoryAccess::Adopt(directory, std::move(text));
  return OpenResult::Opened;
}

bool StillNames(const Directory& parent, const char* name,
                const Directory& directory) {
  const Directory::Seen& then = DirectoryAccess::Seen(directory);
  Directory::Seen now;
  return parent.is_open() && then != Directory::Seen{} &&
         SeenAt(DirectoryAccess::Text(parent) + name, now) && now == then;
}

bool ReadDirectoryIdentity(const Directory& directory,
                           DirectoryIdentity& identity) {
  if (!directory.is_open()) return false;
  if (directory.identity() != DirectoryIdentity{}) {
    identity = directory.identity();
    return true;
  }
  const std::string& text = DirectoryAccess::Text(directory);
  if (!IdentityOfPath(text.empty() ? std::string(".") : text, identity)) return false;
  DirectoryAccess::SetIdentity(directory, identity);
  return true;
}

// The system hands out a listing from its start only: nothing is left to
// be read in parts.
ListingResult ReadListing(const Directory& directory, ListingUse use, Listing& listing,
                          ReadBuffer&, ListingRest* rest) {
  listing.Clear();
  if (rest != nullptr) *rest = ListingRest{};
  if (!directory.is_open()) return ListingResult::Unreadable;
  if (use == ListingUse::Entries) return ListingResult::Read;
  WIN32_FIND_DATAA data;
  SystemFind find(
      FindFirstEntry(DirectoryAccess::Text(directory), kDescentPattern, true, data));
  if (!find) return ListingResult::Unreadable;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        IsDotsName(data.cFileName))
      continue;
    std::string_view name(data.cFileName);
    ListSubdirectory(listing, AddName(listing, name), name.size(), data.dwFileAttributes);
  } while (FindNextFileA(find.get(), &data) != 0);
  return ListingResult::Read;
}

bool ReadListingPart(const Directory&, const ListingRest&, std::size_t, std::size_t, bool,
                     Listing& into, ReadBuffer&) {
  into.Clear();
  return true;
}

void JoinListingParts(Listing&, Listing* const* parts, std::size_t count) {
  for (std::size_t at = 0; at < count; ++at) parts[at]->Clear(0, 0);
}

ListingResult ReadListingAhead(const Directory& directory, ListingUse use,
                               const EnumerationPlan* plan, Listing& listing,
                               ReadBuffer& buffer, ListingRest* rest) {
  if (rest != nullptr) *rest = ListingRest{};
  // Noted before anything is read: a directory changed after this is never
  // taken for the one read.
  Directory::Seen seen;
  if (directory.is_open() && SeenAt(PathOf(directory), seen))
    DirectoryAccess::SetSeen(directory, seen);
  bool directories_only = plan != nullptr && (plan->options.kinds & kFileEntries) == 0;
  bool descent_serves = plan != nullptr && use == ListingUse::EntriesAndSubdirectories &&
                        directories_only &&
                        std::find(plan->patterns.begin(), plan->patterns.end(),
                                  kDescentPattern) != plan->patterns.end();
  if (descent_serves) {
    // The pattern asks for the very enumeration the descent makes: made
    // once, it gives both.
    listing.Clear();
    if (!directory.is_open()) return ListingResult::Unreadable;
    if (!HoldEnumeration(DirectoryAccess::Text(directory), kDescentPattern, true,
                         listing))
      return ListingResult::Unreadable;
    for (const HeldRecord& record : listing.held_records()) {
      const char* name = listing.names().data() + record.name_offset;
      if ((record.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsDotsName(name))
        ListSubdirectory(listing, record.name_offset, std::strlen(name),
                         record.attributes);
    }
  } else if (ReadListing(directory, use, listing, buffer) != ListingResult::Read) {
    return ListingResult::Unreadable;
  }
  if (plan == nullptr) return ListingResult::Read;
  for (const std::string& pattern : plan->patterns) {
    // A pattern written twice is enumerated once, and handed out twice.
    if (FindHeld(listing, pattern, directories_only) == nullptr)
      HoldEnumeration(DirectoryAccess::Text(directory), pattern, directories_only,
                      listing);
  }
  return ListingResult::Read;
}

// The system gives every record its details as it enumerates: nothing is
// examined apart.
bool PrepareHeldDetails(const EnumerationPlan&, Listing&) { return false; }
void HoldDetails(const Directory&, const EnumerationPlan&, Listing&, std::size_t, std::size_t) {}

std::size_t HeldEntryCount(const Listing& listing) {
  return listing.held_records().size();
}

bool HeldEntryAt(const Listing& listing, std::size_t index, HeldEntry& entry) {
  if (index >= listing.held_records().size()) return false;
  const HeldRecord& held = listing.held_records()[index];
  entry.name = listing.names().data() + held.name_offset;
  entry.attributes = held.attributes;
  return true;
}

std::size_t DescriptorLimit() { return SIZE_MAX; }

void ReserveDescriptors(std::size_t) {}

// Windows counts a process's reads, not a thread's.
std::uint64_t BlocksReadByThisThread() { return 0; }

unsigned AllowedCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

FindHandle* FindFirst(const Directory& directory, const Listing& listing,
                      std::string_view pattern, const FindOptions& options,
                      FindRecord& record) {
  bool directories_only = (options.kinds & kFileEntries) == 0;
  // Made first, so that no open enumeration is lost when memory runs out.
  auto handle = std::make_unique<FindHandle>();
  if (options.match == FindMatch::Pattern) {
    if (const HeldEnumeration* held = FindHeld(listing, pattern, directories_only)) {
      handle->listing = &listing;
      handle->next = held->first;
      handle->end = held->first + held->count;
      if (!FindNext(handle.get(), record)) return nullptr;
      return handle.release();
    }
  }
  // Named by its own path, the directory is the last component of it.
  std::string_view enumerated = DirectoryAccess::Text(directory);
  if (options.match == FindMatch::Name) {
    std::size_t cut = pattern.find_last_of("\\/");
    cut = cut == std::string_view::npos ? 0 : cut + 1;
    enumerated = pattern.substr(0, cut);
    pattern.remove_prefix(cut);
  }
  WIN32_FIND_DATAA data;
  handle->system = FindFirstEntry(enumerated, pattern, directories_only, data);
  if (handle->system == INVALID_HANDLE_VALUE) return nullptr;
  Fill(data, record);
  return handle.release();
}

bool FindNext(FindHandle* handle, FindRecord& record) {
  if (handle->listing != nullptr) {
    if (handle->next >= handle->end) return false;
    FillHeld(*handle->listing, handle->next++, record);
    return true;
  }
  WIN32_FIND_DATAA data;
  if (FindNextFileA(handle->system, &data) == 0) return false;
  Fill(data, record);
  return true;
}

void FindClose(FindHandle* handle) {
  if (handle == nullptr) return;
  if (handle->system != INVALID_HANDLE_VALUE) ::FindClose(handle->system);
  delete handle;
}

bool DescribeEntry(const Directory& parent, const char* name, FindDetail,
                   FindRecord& record) {
  if (!parent.is_open()) return false;
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstEntry(DirectoryAccess::Text(parent), name, false, data);
  if (handle == INVALID_HANDLE_VALUE) return false;
  ::FindClose(handle);
  Fill(data, record);
  return true;
}


void PauseWhileWatching() { YieldProcessor(); }

}  // namespace ferrit::platform
