// Directory reading ahead of the tree walk, on worker threads.
//
// The walk stays on its own thread and lists directories in depth-first
// pre-order; the workers open, read and sort the directories it will ask
// for next, so that the kernel's listing work runs on every core and many
// reads wait on the disk at once. Results go back only to the walk, in its
// own order: output, order and the match limit stay the walk's.
//
// Each directory has a place in the walk's order: the indexes of the entries
// that lead to it from the top (WalkPosition). Positions compare
// lexicographically in walk order, so a worker always takes the pending
// directory nearest the walk. Known directories whose subdirectories are not
// all started are "frontier" entries: each keeps its subdirectories' names,
// a cursor and its open descriptor, from which the children
// are opened with O_NOFOLLOW and checked against the listed inode, as the
// walk itself checks them. A descriptor is shared, not duplicated: each
// costs system calls, and on a warm cache the walk is made of those.
//
// Where a system call costs as much as a small directory's work, the
// engine makes fewer: while reads come from the cache, a worker opens the
// first subdirectories of a directory it has read in one batch, and it
// closes the descriptors the walk gives back several at a time
// (submission_ring.h).
//
// The budget bounds the directories held or in flight ahead (half of them
// while reads come from the cache) and the bytes of listings held, so memory
// stays flat whatever the tree's size. A read that ends behind the walk (a
// directory the walk skipped) is dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/spin_mutex.h"

namespace ferrit::platform::posix {

using WalkPosition = std::vector<std::uint32_t>;

// A listing read by a worker; the listing code derives its own.
class ReadAheadResult {
 public:
  virtual ~ReadAheadResult() = default;
};

// An entry of a listing that may be a directory the walk enters: its index
// in the listing (its place among its siblings) and its inode; its name is
// kept by the list that holds it.
struct Subdirectory {
  std::uint32_t name_offset = 0;
  std::uint32_t name_length = 0;
  std::uint32_t index = 0;
  // Opened already, with its siblings in one batch; -1 when not.
  int descriptor = -1;
  std::uint64_t inode = 0;
};

// The subdirectories of one directory, in listing order, their names in one
// block: a list that is cleared and filled again allocates nothing once it
// has grown to the size of the directories it holds.
class SubdirectoryList {
 public:
  void Add(std::string_view name, std::uint32_t index, std::uint64_t inode) {
    entries_.push_back({static_cast<std::uint32_t>(names_.size()),
                        static_cast<std::uint32_t>(name.size()), index, -1,
                        inode});
    names_.append(name);
    names_.push_back('\0');  // each name ended, to be opened as it is
  }
  void clear() {
    names_.clear();
    entries_.clear();
  }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const Subdirectory& operator[](std::size_t at) const { return entries_[at]; }
  Subdirectory& operator[](std::size_t at) { return entries_[at]; }
  const Subdirectory* begin() const { return entries_.data(); }
  const Subdirectory* end() const { return entries_.data() + entries_.size(); }
  std::string_view NameOf(const Subdirectory& entry) const {
    return std::string_view(names_).substr(entry.name_offset, entry.name_length);
  }
  const char* EndedNameOf(const Subdirectory& entry) const {
    return names_.c_str() + entry.name_offset;
  }
  // Room beyond the ordinary, given back.
  void Trim(std::size_t name_bytes, std::size_t entries) {
    if (names_.capacity() > name_bytes) std::string().swap(names_);
    if (entries_.capacity() > entries) std::vector<Subdirectory>().swap(entries_);
  }

 private:
  std::string names_;
  std::vector<Subdirectory> entries_;
};

// What the engine asks of the listing code. Read and Subdirectories run on
// worker threads, several at once.
class ReadAheadSource {
 public:
  virtual ~ReadAheadSource() = default;
  // Reads and sorts the open directory, opened from a directory on
  // `device`; never takes the descriptor. `reuse`: a result of an earlier
  // Read that the walk has emptied, to be filled again, or null.
  virtual std::unique_ptr<ReadAheadResult> Read(
      int descriptor, std::uint64_t device,
      std::unique_ptr<ReadAheadResult> reuse) = 0;
  // Whether a result shows by itself that it lists the directory `inode`
  // of the directory `parent_inode` on `device`; when it does not, the
  // engine asks the system (fstat).
  virtual bool Confirms(const ReadAheadResult& result, std::uint64_t device,
                        std::uint64_t parent_inode, std::uint64_t inode) = 0;
  // Adds to `subdirectories` the entries of a result that the walk may
  // enter, in listing order.
  virtual void Subdirectories(const ReadAheadResult& result,
                              SubdirectoryList& subdirectories) = 0;
  // Bytes held by a result, for the budget.
  virtual std::size_t Bytes(const ReadAheadResult& result) = 0;
};

struct ReadAheadBudget {
  std::size_t listings = 48;  // held or in flight ahead (half while reads are fast)
  std::size_t bytes = 1024 * 1024;   // of listings held; one larger is allowed
  std::size_t frontiers = 256;       // directories with children to start
};

// A directory read ahead, handed to the walk.
struct Prefetched {
  std::unique_ptr<ReadAheadResult> result;  // null: the walk reads it itself
  int descriptor = -1;  // the open directory, now the caller's (see Close)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::chrono::steady_clock::time_point read_at;  // when its read ended
};

class ReadAhead {
 public:
  // Reads with up to `workers` threads: one fewer than the cores at first
  // (the walk reads too), more once reads wait on the disk; fewer when the
  // system refuses them. While there are fewer workers than cores, an idle
  // one watches for work a while before it sleeps.
  // `slow`: reads are known to wait on the disk, so all start at once.
  ReadAhead(ReadAheadSource& source, unsigned workers,
            ReadAheadBudget budget = {}, bool slow = false);
  ~ReadAhead();  // stops the search and the workers
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The workers it may start: 0 when the system refused every one.
  unsigned Workers() const { return workers_; }

  // The walk is about to list `path` (a full path). Hands over the result
  // read ahead for it, waiting while it is in flight; an empty result when
  // the walk must read it itself. A path that is no subdirectory of a known
  // directory starts a new walk with it as the top. `done_with`: descriptors
  // the walk has finished with since its last call, given back as Close
  // does: the walk closes several directories in a row as it climbs back
  // up, and each pass through the lock costs it more than a close.
  // `emptied`: a result handed over earlier whose contents the walk has
  // taken, kept for a later read in the same pass (or null).
  Prefetched Take(std::string_view path, std::span<const int> done_with = {},
                  std::unique_ptr<ReadAheadResult> emptied = nullptr);

  // The walk enters the subdirectories of `path`, the directory it last
  // took, whose listing it read itself: they are read ahead. The descriptor
  // (or -1) stays the caller's, who gives it to Close; `device` and `inode`
  // identify the directory.
  void Descend(std::string_view path, int descriptor, std::uint64_t device,
               std::uint64_t inode, const SubdirectoryList& subdirectories);

  // The walk is done with descriptors that it took or gave to the engine
  // (-1 is passed over): the engine stops opening children from them and
  // closes them, at once or once the reads that open from them have ended.
  // While the workers fit on the cores they close them, between reads.
  void Close(std::span<const int> descriptors);

  // The walk has ended: nothing more is started, reads in flight finish and
  // are dropped, and every descriptor the engine holds is closed on return.
  void Stop();

 private:
  struct Frontier;
  struct Task;

  Prefetched TakeLocked(std::unique_lock<SpinMutex>& lock, std::string_view path,
                        std::span<const int> done_with);
  void Work();
  void WaitForWork(std::unique_lock<SpinMutex>& lock);
  void RunTask(std::unique_lock<SpinMutex>& lock, Frontier& frontier,
               std::size_t index, bool on_worker);
  std::size_t OpenAhead(int descriptor, SubdirectoryList& subdirectories,
                        std::size_t granted);
  void GiveUpOpened(Subdirectory& subdirectory);
  std::size_t OpenedAheadAtMost() const;
  void Changed();
  void GiveBack(std::unique_lock<SpinMutex>& lock, int descriptor);
  bool InUse(int descriptor) const;
  bool CloseGivenBack(std::unique_lock<SpinMutex>& lock);
  bool PickNearest(Frontier*& frontier, std::size_t& index);
  bool HasRoom() const;
  std::size_t ListingsAhead() const;
  void Measured(std::chrono::steady_clock::duration took, std::size_t bytes);
  bool StartWorker();
  void AddFrontier(std::unique_ptr<Frontier> frontier);
  void DropBehind();
  void DropTask(std::size_t at);
  void EraseFrontier(std::size_t at);
  std::size_t WorkersToWake(std::size_t tasks) const;
  void WakeWorkers(std::size_t tasks);
  void WalkMoved();
  void Reset();
  void Recycle(std::unique_ptr<Task> task);
  void Recycle(std::unique_ptr<Frontier> frontier);
  void Recycle(std::unique_ptr<ReadAheadResult> result);
  std::size_t SparesAtMost() const { return budget_.listings; }

  ReadAheadSource& source_;
  ReadAheadBudget budget_;
  SpinMutex mutex_;
  WakeUp work_;   // workers: a task may be started
  WakeUp ready_;  // walk: a read has ended
  bool shutdown_ = false;
  std::vector<std::unique_ptr<Frontier>> frontiers_;
  std::vector<std::unique_ptr<Task>> tasks_;
  // Ended tasks, frontier entries and emptied results kept for reuse: the
  // workers and the walk would otherwise allocate and free them for one
  // another, each directory, through one heap lock. As many are kept as
  // the listing budget (SparesAtMost), so that once the reading ahead has
  // filled it, hardly any is allocated, and memory stays what it was then.
  std::vector<std::unique_ptr<Task>> spare_tasks_;
  std::vector<std::unique_ptr<Frontier>> spare_frontiers_;
  std::vector<std::unique_ptr<ReadAheadResult>> spare_results_;
  std::size_t bytes_held_ = 0;
  // Children opened ahead with their siblings (or granted to a read that
  // may open them): a worker that lists a directory opens its first few
  // subdirectories in one batch (submission_ring.h), where each open would
  // otherwise be a system call of its own.
  static constexpr std::size_t kOpenTogether = 8;
  std::size_t opened_ahead_ = 0;
  std::size_t reading_ = 0;
  double mean_read_micro_ = 0;
  std::size_t idle_ = 0;         // workers sleeping until there is a task
  // Counts the changes that may give an idle worker something to start.
  std::atomic<std::uint64_t> generation_{0};
  bool spin_ = false;            // idle workers watch generation_ a while
  std::vector<int> opening_from_;  // parents' descriptors of reads in flight
  // Given back by the walk, closed by the workers.
  static constexpr std::size_t kClosingAtMost = 32;
  static constexpr std::size_t kCloseTogether = 8;
  std::vector<int> closing_;
  // Idle workers to wake once the walk lets go of the lock.
  std::size_t workers_to_wake_ = 0;
  bool walk_waiting_ = false;
  const Task* walk_waits_for_ = nullptr;  // the read it sleeps for; null: any
  WalkPosition walk_position_;     // of the directory the walk took last
  std::string walk_path_;
  bool walk_read_itself_ = false;  // the walk's last directory: not read ahead
  unsigned workers_;
  std::vector<std::thread> threads_;  // changed under the lock
};

// The part of a directory read's time, in microseconds, that the size of
// its listing (`bytes` held) does not explain: from memory a read costs
// some tens of microseconds plus about half a microsecond an entry, so a
// large directory read from the cache takes long without any wait on the
// disk, while one read from the disk waits milliseconds whatever its size.
double WaitedMicro(std::chrono::steady_clock::duration took, std::size_t bytes);

// Reads wait on the disk when they wait this long on average (WaitedMicro).
inline constexpr double kWaitingOnTheDiskMicro = 150;

// The cores this process may run on.
unsigned AllowedCores();

// The most workers for this machine: FERRIT_READ_AHEAD_WORKERS when set
// (0 keeps the walk on one thread), else none on one core and four times the
// cores on more, at most 16. One fewer than the cores start first (the walk
// reads too, whenever it would wait); the others only once reads wait on
// the disk (reads wait a mean of over 150 microseconds, WaitedMicro), where
// a worker spends its time waiting and more reads in flight keep the disk's
// queue full.
unsigned ReadAheadWorkers();

// Whether FERRIT_READ_AHEAD_WORKERS asks for a number of workers: reading
// ahead then starts at the first descent. Unset, it starts once the walk
// has read some directories itself, or its reads wait on the disk.
bool ReadAheadRequested();

}  // namespace ferrit::platform::posix
