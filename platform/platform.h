// The operating-system layer: everything the core needs from the system.
//
// Error contract, once for the whole interface: every failure is reported
// as "nothing found" (a null handle, false, a length of 0 or an empty
// text). No error code, errno or GetLastError value crosses this header,
// and nothing here throws.
//
// Bodies: platform/win32 (the real Win32 "A" API, and its wide calls in the
// extended-length form for paths beyond MAX_PATH) and platform/posix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/listing.h"
#include "platform/profile.h"

namespace ferrit::platform {

// ---------------------------------------------------------------------------
// Process

// Called once at start-up, before anything else of this layer: adopts the
// user's locale for dates and times where the platform needs telling.
void InitializeProcess();

// The process's standard output and standard error.
enum class StandardStream {
  Output,
  Error
};

// Whether the stream is a terminal (a console on Windows).
bool IsTerminal(StandardStream stream);

// How the terminal reads bytes from 0x80 on: as UTF-8; as a single-byte
// character set whose 0x80-0x9F are control characters (ISO 8859 and the
// like); or as one where they are printable (the Windows code pages).
enum class TerminalEncoding {
  Utf8,
  SingleByteC1Controls,
  SingleBytePrintable
};

// The encoding of the user's terminal: the character set of the user's
// locale on POSIX, the process's code page on Windows.
TerminalEncoding GetTerminalEncoding();

// Writes all `size` bytes to the stream's handle as they are (no line-end
// translation), unbuffered. The one exception to the contract above: a
// failure returns false and puts the system's description of its cause in
// `cause` (text only, no error code), since lost output must be reported.
// On Windows a console receives the text, taken as UTF-8, through the
// console's own wide-character output; a character cut at the end of one
// call is completed by the next call's bytes (so callers may cut their
// buffers anywhere), and ill-formed bytes show as U+FFFD. Pipes and files
// receive the bytes, UTF-8, unchanged.
bool WriteStandardStream(StandardStream stream, const char* data,
                         std::size_t size, std::string& cause);

// ---------------------------------------------------------------------------
// Entries

// Attribute bits of an entry, with the values Windows gives them.
inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeHidden = 0x02;
inline constexpr std::uint32_t kAttributeSystem = 0x04;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeDevice = 0x40;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

// Longest entry name plus its terminator (MAX_PATH on Windows, NAME_MAX + 1
// on POSIX rounded up to the same size).
inline constexpr std::size_t kNameCapacity = 260;

// A record that no listing read ahead holds (FindRecord::held_index).
inline constexpr std::uint32_t kNotHeld = UINT32_MAX;

// One enumerated entry. Times are Windows file times: UTC, 100-nanosecond
// units since 1 January 1601.
struct FindRecord {
  std::uint32_t attributes = 0;
  std::uint64_t last_write_time = 0;
  std::uint64_t size = 0;
  // False when the entry exists but could not be examined (POSIX: its
  // directory grants no search permission): then only the name, the kind
  // and the hidden bit are known, and the time and size mean nothing.
  bool examined = true;
  // Which record of a listing read ahead this one is (HeldEntryAt), so that
  // what a reader found of it along with the listing can be looked up;
  // kNotHeld for a record examined by the enumeration itself.
  std::uint32_t held_index = kNotHeld;
  char name[kNameCapacity] = {};
};

// How much of each record the caller will read. With NameAndKind only
// `name` and the directory and reparse-point bits need be right, which
// spares POSIX a stat call per entry.
enum class FindDetail {
  NameAndKind,
  Full
};

// Which kinds of entry a caller wants: files (every entry that is not a
// directory), directories, or both. The one vocabulary of kinds, from the
// command line down to the enumeration. A layer may leave out entries of
// kinds not asked for; callers still check each record's kind.
using EntryKinds = std::uint32_t;
inline constexpr EntryKinds kFileEntries = 0x04;
inline constexpr EntryKinds kDirectoryEntries = 0x08;
inline constexpr EntryKinds kAllEntries = kFileEntries | kDirectoryEntries;

// The entries "." and "..", which name a directory and its parent.
inline bool IsDotsName(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// How the last component of a search path is read: as a wildcard pattern,
// or as the one name it spells (a directory named by its own path). POSIX
// names may hold '*' and '?', so there the two differ; Windows names hold
// no wildcards and the system's matching serves both.
enum class FindMatch {
  Pattern,
  Name
};

struct FindOptions {
  FindDetail detail = FindDetail::NameAndKind;
  EntryKinds kinds = kAllEntries;
  FindMatch match = FindMatch::Pattern;
};

// ---------------------------------------------------------------------------
// Directories
//
// A walk below a root never names a directory by a path of several parts:
// it opens each one from its parent's open directory by its name alone,
// never through a link, and keeps it only when it is the directory that the
// parent's listing named. So a tree that changes while it is walked can
// never lead the walk out of it. A root is opened through the full path of
// the text that names it, links followed.
//
// Everything here may be called from several threads at once for different
// objects; nothing here keeps state between calls.

// Identity of a directory: device and inode on POSIX, volume and file
// index on Windows. Two directories are the same exactly when both parts
// are equal.
struct DirectoryIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const DirectoryIdentity&,
                         const DirectoryIdentity&) = default;
};

// An open directory, closed when its owner goes. POSIX holds a descriptor;
// Windows holds the directory's path text (the "A" calls take paths), with a
// separator at its end: a root's as written, every directory below it its
// full path.
class Directory {
 public:
  // Windows: what the directory's path showed when the directory was read
  // ahead of the walk, for StillNames; all zero until then.
  struct Seen {
    std::uint64_t created = 0;
    std::uint64_t written = 0;
    std::uint32_t attributes = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
  };

  Directory() = default;
  Directory(Directory&& other) noexcept { Swap(other); }
  Directory& operator=(Directory&& other) noexcept {
    Swap(other);
    return *this;
  }
  ~Directory() { Close(); }

  bool is_open() const { return open_; }
  // POSIX: known from the open; Windows: read by ReadDirectoryIdentity.
  const DirectoryIdentity& identity() const { return identity_; }
  // POSIX: the top of a mount, entered from the directory it covers.
  bool mount_root() const { return mount_root_; }
  void Close();

 private:
  friend struct DirectoryAccess;  // the layer's bodies
  void Swap(Directory& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    text_.swap(other.text_);
    std::swap(identity_, other.identity_);
    std::swap(traits_, other.traits_);
    std::swap(open_, other.open_);
    std::swap(mount_root_, other.mount_root_);
    std::swap(seen_, other.seen_);
  }

  std::intptr_t descriptor_ = -1;
  std::string text_;
  DirectoryIdentity identity_;
  std::uint32_t traits_ = 0;  // what is known of the directory's file system
  bool open_ = false;
  bool mount_root_ = false;
  Seen seen_;
};

enum class OpenResult : std::uint8_t {
  Opened,
  // Missing, not a directory, a link, not the one asked for Exactly, or
  // shut.
  Refused,
  // Short of what an open needs: the process has no descriptor left, the
  // system has none, or no memory for it. May succeed once some are given
  // back.
  NoDescriptors,
  NoSystemDescriptors,
  NoMemory,
  // A directory, but not the one the parent's listing named: another took
  // its name since it was listed, and still held it when checked once more.
  NotListed,
};

inline bool ShortOfResources(OpenResult result) {
  return result == OpenResult::NoDescriptors ||
         result == OpenResult::NoSystemDescriptors || result == OpenResult::NoMemory;
}

// The system's words for what an open was short of ("Too many open
// files"); empty for a result that lacked nothing.
std::string_view DescribeShortage(OpenResult result);

// Why a root was not opened, so far as the user must hear of it: it names
// nothing, or names something that is not a directory. Every other refusal
// (no permission, a loop of links) is None, and stays as silent as an
// unreadable directory.
enum class RootProblem : std::uint8_t {
  None,
  Missing,
  NotADirectory
};

// Opens the directory of a search path's directory text (the text before
// its pattern: "" is the current directory), links followed: the directory
// that GetFullPath's full path of the text names, so that the entries
// shown under that path are the ones listed. With `problem`, also says why
// the root is not there: POSIX knows it from the open; Windows, whose open
// only takes the text, looks the root up once.
OpenResult OpenRootDirectory(std::string_view text, Directory& directory,
                             RootProblem* problem = nullptr);

// Which subdirectory OpenSubdirectory accepts: the one the parent's listing
// named (`expected` is the parent's volume and the listed index), or the
// top of a mount found there, whose identity no listing shows; or exactly
// the directory `expected` names (a directory opened before, opened again).
//
// POSIX does not promise that a listing's index is the inode stat reports
// (overlayfs, FUSE file systems without their own inode numbers, FAT), so a
// listed subdirectory is told by the index only on file systems known to
// keep the two equal; elsewhere it is the directory its name leads to, as
// stat of that name and of the directory opened both show.
enum class SubdirectoryMatch {
  Listed,
  Exactly
};

// Opens the entry `name` of `parent` as a directory, never through a link,
// and keeps it only when it is the one `match` asks for; a directory that
// seems not to be is checked once more before it is refused or NotListed.
OpenResult OpenSubdirectory(const Directory& parent, const char* name,
                            const DirectoryIdentity& expected,
                            SubdirectoryMatch match, Directory& directory);

// Whether `name` in `parent` still leads to `directory`, opened from it by
// that name and read ahead (ReadListingAhead). POSIX: to its identity, the
// link itself when it is one. Windows, where an identity costs an open of
// its own (under Wine more than reading the directory): to a directory with
// the attributes, creation and last-write times that its path showed when
// it was read; its last-write time changes with every entry made, removed
// or renamed in it.
bool StillNames(const Directory& parent, const char* name,
                const Directory& directory);

// The identity of an open directory; false when it cannot be had.
bool ReadDirectoryIdentity(const Directory& directory,
                           DirectoryIdentity& identity);

// Where the system writes a directory's records while one thread reads:
// each thread that reads has its own, on the heap, never on a stack.
class ReadBuffer {
 public:
  static constexpr std::size_t kBytes = 64 * 1024;
  // Eight bytes of slack after the records, for loads of whole words.
  char* bytes() {
    if (words_ == nullptr) words_.reset(new std::uint64_t[kBytes / 8 + 1]);
    return reinterpret_cast<char*>(words_.get());
  }

 private:
  std::unique_ptr<std::uint64_t[]> words_;
};

// What a listing is read for: the entries alone, or also the
// subdirectories that a descent enters. POSIX reads the same either way;
// Windows lists the subdirectories only when asked, and leaves the entries
// to the enumeration of each pattern (the system matches them).
enum class ListingUse {
  Entries,
  EntriesAndSubdirectories
};

// What reading a listing came to.
enum class ListingResult : std::uint8_t {
  Read,
  Unreadable,
  // POSIX: the directory, opened as the one its parent's listing named,
  // shows in its own listing that it is another (which took its name since).
  NotListed,
};

// What is left of a large directory's listing after its first block, to
// be read in parts by several threads at once. Only where the system lists
// a directory in an order whose positions can be sought and are spread
// evenly over their range: Linux's ext4, whose hash-indexed directories
// list names in the order of their hashes. Elsewhere nothing is ever left.
struct ListingRest {
  std::uint64_t from = 0;     // the position where the first block ended
  std::uint64_t entries = 0;  // left, as the share of the first block suggests; 0: none
};

// Reads the directory's listing into `listing`, which is emptied first.
// Given `rest`, it may stop after the first block where what is left can
// be read in parts (ReadListingPart, then JoinListingParts), and says so
// there; the listing is then not yet in its order.
ListingResult ReadListing(const Directory& directory, ListingUse use, Listing& listing,
                          ReadBuffer& buffer, ListingRest* rest = nullptr);

// Reads part `part` of `parts` of what `rest` left into `into`, which is
// emptied first. With `own_descriptor`, through the directory's own
// descriptor, as only the thread that read its first block may; otherwise
// through a descriptor of its own, on any thread: false when none could be
// opened, the part then to be read through the directory's own. The parts
// together hold every entry left, one at a boundary perhaps in two of them.
bool ReadListingPart(const Directory& directory, const ListingRest& rest, std::size_t part,
                     std::size_t parts, bool own_descriptor, Listing& into,
                     ReadBuffer& buffer);

// Adds the parts to `listing`, each emptied (its room given back) as it is
// added, and puts the whole in the listing's order, every entry once.
void JoinListingParts(Listing& listing, Listing* const* parts, std::size_t count);

// The enumerations that will be made of each directory a walk enters: each
// pattern, with the same options.
struct EnumerationPlan {
  std::vector<std::string> patterns;
  FindOptions options;
};

// Reads the listing as ReadListing does, for a reader ahead of the walk,
// on any thread. POSIX matches the patterns against the listing and, where
// the plan asks for full records, examines the entries they will hand out
// and holds what each showed, which FindFirst then hands out: a verbose
// line shows the entry as it was when its directory was read (the walk
// checks that a listing read long before is still its directory's).
// Windows, whose system matches each pattern in an
// enumeration of its own, first notes what StillNames compares, then also
// runs the enumerations of `plan` (none when null) and keeps their records
// in the listing, so that FindFirst later hands them out as the system gave
// them. Given `rest`, a large listing may be left after its first block, as
// ReadListing leaves it, with nothing examined.
ListingResult ReadListingAhead(const Directory& directory, ListingUse use,
                               const EnumerationPlan* plan, Listing& listing,
                               ReadBuffer& buffer, ListingRest* rest = nullptr);

// The records that a listing read ahead holds for the walk's enumerations
// (POSIX: the entries examined ahead; Windows: the records of the
// enumerations made ahead), by their held index, which FindFirst and
// FindNext give each such record they hand out. A reader can so prepare
// more of what the walk will show of them, on its own thread.
struct HeldEntry {
  const char* name = nullptr;
  std::uint32_t attributes = 0;
};
std::size_t HeldEntryCount(const Listing& listing);
// False when the listing holds no record at `index` (one gone, or not
// examined ahead).
bool HeldEntryAt(const Listing& listing, std::size_t index, HeldEntry& entry);

// The details of a listing's entries, examined on any thread, for a listing
// the walk read itself and shares out in parts. PrepareHeldDetails makes
// room to hold what the plan's patterns will show of each entry (false,
// holding nothing, where the plan asks for no details, or where the system
// gives each record its details itself: Windows); HoldDetails then examines
// the entries [first, last), relative to the open directory, and holds
// what each showed. Parts that do not overlap may be examined at once on
// different threads.
bool PrepareHeldDetails(const EnumerationPlan& plan, Listing& listing);
void HoldDetails(const Directory& directory, const EnumerationPlan& plan, Listing& listing,
                 std::size_t first, std::size_t last);

// Whether a listed entry may be a directory that a descent enters: a
// directory, or an entry whose kind the listing left open (the open finds
// out). POSIX never enters a symbolic link; Windows enters a linked
// directory under its loop guard.
inline bool MayBeSubdirectory(ListedType type) {
  return type == ListedType::Directory || type == ListedType::Unknown ||
         (kDescendsDirectoryLinks && type == ListedType::LinkedDirectory);
}

// The most directories the process may hold open; SIZE_MAX where there is
// no such limit.
std::size_t DescriptorLimit();

// Makes room in the process's table of descriptors for `count` more than it
// holds now. Called before any thread starts: the kernel grows a table that
// threads share only once every core has passed a quiescent state (an RCU
// grace period), milliseconds on an idle machine, while every thread that
// opens or closes waits; grown while the process has one thread, it waits
// for none. Nothing where descriptors have no such table.
void ReserveDescriptors(std::size_t count);

// The cores this process may run on (a narrowed affinity counts).
unsigned AllowedCores();

// Blocks the calling thread has read from storage so far: a read that makes
// it grow waited on the disk. 0 where the system does not count them.
std::uint64_t BlocksReadByThisThread();

// Tells the processor that the calling thread is watching a value another
// thread will change (the pause instruction and its like).
void PauseWhileWatching();

// ---------------------------------------------------------------------------
// Enumeration of one read directory

// An open enumeration, owned by whoever FindFirst handed it to.
struct FindHandle;

// Opens an enumeration of the entries of `directory`, whose `listing` was
// read for it, that match `pattern`, and fills `record` with the first one.
// Returns null when there is none. On Windows the entries "." and ".." are
// returned as the system returns them; POSIX returns them as well when the
// pattern matches them. An entry found gone when its Full record is made is
// left out. With FindMatch::Name, `pattern` is the directory's own search
// path (its text without a trailing separator), and the one entry is the
// directory itself, or, where it could not be opened as one, whatever that
// path names. On Windows an enumeration of the same pattern, asking for the
// same kinds, that the listing holds (ReadListingAhead) is handed out from
// it; any other is made now.
FindHandle* FindFirst(const Directory& directory, const Listing& listing,
                      std::string_view pattern, const FindOptions& options,
                      FindRecord& record);
// Fills `record` with the next entry; false at the end and on any error.
bool FindNext(FindHandle* handle, FindRecord& record);
void FindClose(FindHandle* handle);

// The record of the entry `name` of the open directory `parent`, as an
// enumeration describes it (a directory that could not be opened still
// names itself this way); false when it is gone.
bool DescribeEntry(const Directory& parent, const char* name, FindDetail detail,
                   FindRecord& record);

// ---------------------------------------------------------------------------
// Paths and environment

// The full path of `name` into `full`, as GetFullPathNameA makes it:
// relative names are taken against the current directory, "." and ".."
// are folded. Only POSIX consults the file system, for a ".." after a
// symbolic link, which its system takes from where the link leads:
// "d/lnk/.." is the directory above the link's target (links that loop
// fail). Any length: on Windows a
// path beyond what the "A" calls take is made by the wide call. False, with
// `full` empty, on failure. `last_component`, when given, is the offset in
// `full` of its last component, or std::string::npos when the path ends in a
// separator.
bool GetFullPath(const char* name, std::string& full,
                 std::size_t* last_component = nullptr);

// The current directory, of any length; false, with `path` empty, when it
// cannot be read.
bool ReadCurrentDirectory(std::string& path);

// The value of an environment variable, with GetEnvironmentVariableA's
// contract: with a buffer large enough, the length written; otherwise (and
// with no buffer) the size needed including the terminator; 0 when the
// variable is not set or empty.
std::size_t GetEnvironmentValue(const char* name, char* buffer,
                                std::size_t capacity);

// Root directories of all fixed drives, each followed by ';'.
std::string ListFixedDriveRoots();


// ---------------------------------------------------------------------------
// Dates and times

// The local date (the locale's short date) and time texts of a file time.
// On failure the texts are empty.
void FormatLocalDateTime(std::uint64_t file_time, char* date,
                         std::size_t date_capacity, char* time,
                         std::size_t time_capacity);

// The room a result line gives the date and the time text each, its
// terminator included: a longer text shows as an empty one.
inline constexpr std::size_t kLocalTimeTextCapacity = 41;

struct LocalTimeText {
  std::string_view date;
  std::string_view time;
};

// The texts FormatLocalDateTime makes in room of kLocalTimeTextCapacity,
// byte for byte, kept for the file times that follow: the locale's
// services are asked again only for a second, and for the date a local
// day, not met lately. Where the date text can show more than the day
// (POSIX reads the locale's format), it is kept by the second alone.
// The locale and the time zone are taken to stay as they are for the
// run. For one thread at a time.
class LocalTimeTexts {
 public:
  LocalTimeTexts();
  ~LocalTimeTexts();
  LocalTimeTexts(const LocalTimeTexts&) = delete;
  LocalTimeTexts& operator=(const LocalTimeTexts&) = delete;

  // Valid until the next call.
  LocalTimeText Format(std::uint64_t file_time);

 private:
  // Made with the first text, as loading the locale costs more than a
  // search of a small tree that shows no date.
  struct Kept;
  std::unique_ptr<Kept> kept_;
};

// ---------------------------------------------------------------------------
// Files and version information

// The full path of the running program's own file; false, with `path`
// empty, when it cannot be had.
bool GetOwnProgramPath(std::string& path);

// A file is named for reading by its name in the open directory that holds
// it, or, with no directory (or one that is not open), by its path alone; a
// null name stands for the running program. POSIX reads relative to the
// directory's descriptor, so the file's path may have any length; Windows
// joins the directory's text and the name.

// Whether an entry with these attributes may have a version to read:
// directories and devices have none, and are never opened to find out;
// where files are read for their versions (no version service: POSIX), only
// a regular file, which its record marks, is read, never a FIFO or socket.
inline bool MayHaveVersion(std::uint32_t attributes) {
  if (attributes & (kAttributeDirectory | kAttributeDevice)) return false;
  return kHasVersionService || (attributes & kAttributeArchive) != 0;
}

// The platform's version service (kHasVersionService, Windows only; the
// other targets leave these undefined). The size in bytes of a file's
// version block; 0 when it has none or it cannot be read.
std::uint32_t GetVersionBlockSize(const Directory* directory, const char* name);
// Copies the version block of the file into `block`; false on failure.
bool GetVersionBlock(const Directory* directory, const char* name,
                     std::uint32_t size, void* block);

// What opening files for reading needs once for all of them, made before
// the first: on Linux whether the system opens regular files alone, and
// where it does not, the process's own table of descriptors in /proc,
// opened and checked when this is made (FileSource says why); neither, and
// no file is opened. Nothing where the version service opens each file
// (Windows). Made, it may be used by any number of threads at once.
class FileOpener {
 public:
  FileOpener();
  ~FileOpener();
  FileOpener(const FileOpener&) = delete;
  FileOpener& operator=(const FileOpener&) = delete;

 private:
  friend class FileSource;
  bool regular_open_ = false;
  int table_ = -1;
};

// A regular file open for reading, closed when its owner goes. Where there
// is no version service (POSIX, the only target that defines this), the
// version layer reads a file's block out of the file itself through it.
class FileSource {
 public:
  FileSource() = default;
  ~FileSource();
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Opens the file for reading when it is a regular file: never through a
  // link that its name is, and never a FIFO, a device or a socket, whatever
  // the name leads to at any moment, since opening those could block or
  // have effects. `result`, where given, tells an open short of
  // descriptors or memory (which may succeed once some are given back)
  // from one refused.
  bool Open(const FileOpener& opener, const Directory* directory, const char* name,
            OpenResult* result = nullptr);

  // The file's size when it was opened, or when first asked (or a read
  // first found its end); 0 when it cannot be told.
  std::uint64_t size();
  // Copies `length` bytes from `offset` to `out`; false, with `out` in any
  // state, unless every one of them lies inside the file and was read.
  bool Read(std::uint64_t offset, void* out, std::size_t length);

 private:
  bool FillPage(std::uint64_t page_offset);
  void LearnSize();

  int descriptor_ = -1;
  std::uint64_t size_ = 0;
  bool size_known_ = false;
  // Readers of file formats read many small fields close together; one
  // cached page spares a system call for each. On the heap, as the owner
  // lives on a stack.
  static constexpr std::size_t kPageSize = 4096;
  std::unique_ptr<unsigned char[]> page_;
  std::uint64_t page_offset_ = 0;
  std::size_t page_length_ = 0;
  bool page_valid_ = false;
};

// The creation time of the file at `path` (UTC file time); false when it
// cannot be opened for reading or the platform keeps no such time.
bool GetFileCreationTime(const char* path, std::uint64_t& creation_time);

// The full path of the file the system's search for modules finds under
// `name`, without loading it, into `path`; false when there is none.
bool FindModuleFile(const char* name, std::string& path);

// The process heap: allocation (null on failure) and release.
void* HeapAllocate(std::size_t size);
void HeapRelease(void* block);

}  // namespace ferrit::platform
