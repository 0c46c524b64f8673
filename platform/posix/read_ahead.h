// Directory reading ahead of the tree walk, on worker threads.
//
// The walk stays on its own thread and lists directories in depth-first
// pre-order; the workers open, read and sort the directories it will ask
// for next, so that the kernel's listing work runs on every core and many
// reads wait on the disk at once. Results go back only to the walk, in its
// own order: output, order and the match limit stay the walk's.
//
// The walk's thread does all the choosing, with no lock: it keeps the tree
// of directories known ahead of it (each a Node: its parent, its place
// among its siblings, its read), picks the ones to read nearest in walk
// order first, and hands them to the workers through a queue without a
// lock (work_queue.h). A worker only opens, checks and reads what it is
// given, and hands it back on a list of its own. So the workers never wait
// for one another, and only a few lines pass between the cores per
// directory, however many workers there are: with a lock that every worker
// took to choose its next directory, more workers made the walk slower.
//
// A child is opened from its parent's descriptor with O_NOFOLLOW and
// checked against the listed inode, as the walk itself checks it. A
// descriptor is shared with the walk, not duplicated: each costs system
// calls, and on a warm cache the walk is made of those.
//
// The budget bounds the directories held or in flight ahead (while reads
// come from the cache, some dozens for each worker and at most half of
// them) and the bytes of listings held, so memory stays flat whatever the
// tree's size. A read that ends behind the walk (a
// directory the walk skipped) is dropped. Once reads wait on the disk, a
// directory found nearer the walk than the listings held does not wait for
// room: the farthest held gives way, to be read again, from the cache,
// when its turn comes (MakeRoomFor; on three cores and more).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/core_placement.h"
#include "platform/posix/work_queue.h"

namespace ferrit::platform::posix {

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
  std::uint64_t inode = 0;
};

// The subdirectories of one directory, in listing order, their names in one
// block: a list that is cleared and filled again allocates nothing once it
// has grown to the size of the directories it holds.
class SubdirectoryList {
 public:
  void Add(std::string_view name, std::uint32_t index, std::uint64_t inode) {
    entries_.push_back({static_cast<std::uint32_t>(names_.size()),
                        static_cast<std::uint32_t>(name.size()), index,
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

// Directories are known ahead of the walk only once their parent is read,
// so a walk down a deep, narrow tree waits on one read per level unless the
// reading runs well ahead of it: the budget holds some hundred listings, a
// few hundred KiB on a tree of source files.
struct ReadAheadBudget {
  std::size_t listings = 192;  // held or in flight ahead (fewer while reads are fast)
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
  // Reads with up to `workers` threads, started as the work asks for them:
  // while reads come from the cache, no more than fit on the cores beside
  // the walk, and at most 8; once reads wait on the disk, all of them, each
  // keeping a read in flight. Fewer when the system refuses them. `slow`:
  // reads are known to wait on the disk. On exactly two cores the calling
  // thread keeps the core it runs on while the engine lives
  // (core_placement.h).
  ReadAhead(ReadAheadSource& source, unsigned workers,
            ReadAheadBudget budget = {}, bool slow = false);
  ~ReadAhead();  // stops the search and the workers
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The workers it may start: 0 when the system refused every one.
  unsigned Workers() const { return workers_; }

  // The walk is about to list `path` (a full path). Hands over the result
  // read ahead for it, waiting while it is in flight; an empty result when
  // the walk must read it itself. A path that is no subdirectory of a
  // directory the walk has taken starts a new walk with it as the top.
  // `done_with`: descriptors the walk has finished with since its last
  // call, given back as Close does. `emptied`: a result handed over
  // earlier whose contents the walk has taken, kept for a later read.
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
  void Close(std::span<const int> descriptors);

  // The walk has ended: nothing more is started, reads in flight finish and
  // are dropped, and every descriptor the engine holds is closed on return.
  void Stop();

 private:
  struct Job;
  struct Node;
  struct CloseBatch;

  // The walk's side.
  Node* Locate(std::string_view path, std::size_t& slot);
  void PopTo(const Node* parent);
  void Detach(Node* node);
  void Finish(Node* node);
  void Drop(Node* node);
  void Uncount(Node& node);
  void DropChildrenBefore(Node& parent, std::size_t slot);
  void Reset();
  Node* NewNode();
  void Recycle(Node* node);
  void Recycle(std::unique_ptr<ReadAheadResult> result);
  Node* StartChild(Node& parent, std::size_t slot);
  void AddToFrontier(Node* node);
  void RemoveFromFrontier(Node* node);
  void Schedule();
  bool MakeRoomFor(const Node& nearest);
  bool Completions();
  void Completed(Node& node);
  void Measured(const Node& node);
  bool WaitFor(Node& node);
  void PauseOrSleep(int& spins);
  void SleepUntilCompleted();
  void GiveBack(int descriptor);
  struct DescriptorUse;
  DescriptorUse& UseOf(int descriptor);
  void CloseLater(int descriptor);
  void SendCloses();
  void WakeWorkers(std::size_t jobs);
  void WakeSleepers(std::size_t count);
  void DeliverOwedWakes();
  bool StartWorker();
  std::size_t ListingsAhead() const;
  bool HasRoom() const;
  bool Spins() const;

  // The workers' side.
  void Work();
  void AwayFromTheWalk() const;
  Job* NextJob();
  void Run(Node& node);
  void Done(Job& job);

  ReadAheadSource& source_;
  ReadAheadBudget budget_;
  unsigned workers_;
  unsigned cores_;
  TwoCoreSplit two_cores_;  // made before the workers, ended after them
  std::vector<std::thread> threads_;

  // Shared with the workers: the jobs, the jobs done, and who sleeps.
  WorkQueue<Job> queue_;
  std::atomic<Job*> done_{nullptr};
  std::atomic<bool> shutdown_{false};
  std::atomic<bool> spin_{true};         // idle workers watch the queue a while
  std::atomic<std::uint32_t> work_{0};   // workers sleep on it
  std::atomic<std::uint32_t> sleepers_{0};
  std::atomic<std::uint32_t> spinners_{0};
  std::atomic<std::uint32_t> owed_wakes_{0};  // left by the walk to the workers
  std::atomic<std::uint32_t> finished_{0};  // the walk sleeps on it
  std::atomic<bool> walk_sleeps_{false};
  std::atomic<int> walk_core_{-1};  // where the walk ran last

  // The walk's alone.
  std::vector<Node*> stack_;     // the walk's directories, top first
  std::vector<Node*> frontier_;  // nodes with children to start, nearest first
  std::size_t ahead_ = 0;        // nodes read or in flight, not yet taken
  std::size_t jobs_out_ = 0;     // jobs the workers have not handed back
  std::size_t bytes_held_ = 0;
  bool slow_ = false;            // reads wait on the disk
  std::uint64_t slow_reads_ = 0;   // of the last 64, those that waited
  // By descriptor: the reads out that open from it, and whether it is
  // closed once they are back.
  struct DescriptorUse {
    std::uint32_t reads = 0;
    bool close_when_free = false;
  };
  std::vector<DescriptorUse> uses_;
  std::vector<int> closing_;        // to close, sent to the workers in batches
  std::vector<Node*> spare_nodes_;
  std::vector<CloseBatch*> spare_batches_;
  std::vector<std::unique_ptr<ReadAheadResult>> spare_results_;
};

// The part of a directory read's time, in microseconds, that the size of
// its listing (`bytes` held) does not explain: from memory a read costs
// some tens of microseconds plus about half a microsecond an entry, so a
// large directory read from the cache takes long without any wait on the
// disk, while one read from the disk waits milliseconds whatever its size.
double WaitedMicro(std::chrono::steady_clock::duration took, std::size_t bytes);

// A read waits on the disk when it waits this long (WaitedMicro).
inline constexpr double kWaitingOnTheDiskMicro = 150;

// The cores this process may run on.
unsigned AllowedCores();

// The most workers for this machine: FERRIT_READ_AHEAD_WORKERS when set
// (0 keeps the walk on one thread), else none on one core and four times the
// cores on more, at most 64. They start as the work asks for them: while
// reads come from the cache, at most one fewer than the cores and at most
// 8 (a few keep up with the walk); once reads wait on the disk (most of the
// last 64 waited over 150 microseconds, WaitedMicro), all of them, since a
// worker then spends its time waiting and more reads in flight keep the
// disk's queue full.
unsigned ReadAheadWorkers();

// Whether FERRIT_READ_AHEAD_WORKERS asks for a number of workers: reading
// ahead then starts at the first descent. Unset, it starts once the walk
// has read some directories itself, or its reads wait on the disk.
bool ReadAheadRequested();

}  // namespace ferrit::platform::posix
