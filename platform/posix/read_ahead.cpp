#include "platform/posix/read_ahead.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/posix/futex.h"
#include "platform/posix/spin_mutex.h"
#include "platform/posix/submission_ring.h"

namespace ferrit::platform::posix {

// What a worker is handed: a directory to read, or descriptors to close.
struct ReadAhead::Job {
  enum class Kind : std::uint8_t { kRead, kClose };
  explicit Job(Kind kind) : kind(kind) {}
  const Kind kind;
  Job* next_done = nullptr;  // on the list of jobs handed back
};

struct ReadAhead::CloseBatch : Job {
  CloseBatch() : Job(Kind::kClose) {}
  static constexpr std::size_t kMost = 16;
  int descriptors[kMost];
  std::size_t count = 0;
};

namespace {

// Who reads a node queued for the workers: the first to claim it.
constexpr std::uint8_t kUnclaimed = 0;
constexpr std::uint8_t kByWorker = 1;
constexpr std::uint8_t kByWalk = 2;

}  // namespace

// A directory known ahead of the walk, or one of the walk's own.
struct ReadAhead::Node : Job {
  Node() : Job(Kind::kRead) {}

  enum class State : std::uint8_t {
    kOut,     // with the workers
    kReady,   // read, held for the walk
    kFailed,  // not read: the walk reads it itself
    kTaken,   // the walk's
  };

  // Written by the walk before the node is queued, and read by its worker.
  std::string path;
  std::size_t name_at = 0;     // where its name starts in `path`
  int parent_descriptor = -1;  // -1: opened by its path
  std::uint64_t device = 0;    // the parent's, and so its own
  std::uint64_t parent_inode = 0;
  std::uint64_t inode = 0;
  std::unique_ptr<ReadAheadResult> reuse;  // to read into, or null
  std::atomic<std::uint8_t> claim{kUnclaimed};
  std::atomic<bool> cancelled{false};  // the walk no longer wants it

  // Written by the worker, read by the walk once the node is handed back.
  std::unique_ptr<ReadAheadResult> result;  // null: not read
  int descriptor = -1;  // the directory, open; the walk's own when taken
  std::size_t bytes = 0;
  std::chrono::steady_clock::time_point read_at;
  std::chrono::steady_clock::duration took{};
  SubdirectoryList subdirectories;
  bool skipped = false;  // the walk had claimed it

  // The walk's alone.
  Node* parent = nullptr;
  std::uint32_t slot = 0;   // among the parent's subdirectories
  std::uint32_t depth = 0;  // 0 at the top
  State state = State::kOut;
  bool in_queue = false;     // a worker will still hand it back
  bool dropped = false;      // out of the tree: freed once handed back
  bool counted = false;      // one of ahead_
  bool in_frontier = false;
  bool owns_descriptor = false;  // else the walk's, which gives it back
  std::size_t next = 0;          // the first subdirectory not started
  std::size_t walked = 0;        // after the one the walk took last
  std::vector<Node*> children;   // started or taken, by slot
};

namespace {

constexpr int kOpenFlags =
    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// Pauses before a waiting thread sleeps (a pause is 10 to 150 cycles):
// some tens of microseconds for the walk, and some hundreds for an idle
// worker. From the cache a directory takes some microseconds, while a
// sleep and a wake-up cost two system calls and an interrupt between cores,
// and the sleeper is back on its core only some microseconds later (tens on
// a virtual machine, whose idle cores the host halts). Workers that sleep
// whenever the walk pauses briefly would be woken all the time.
constexpr int kWalkSpins = 4000;
constexpr int kIdleSpins = 20000;
constexpr std::uint32_t kMostSpinning = 2;

// Workers awake (reading, or about to) for the walk to leave the wake-ups
// of others to them once reads wait on the disk (WakeWorkers).
constexpr std::size_t kAwakeToWakeOthers = 2;

// Cores for a listing held far ahead to give way to a nearer directory
// (MakeRoomFor). Read again, it costs a worker a read from the cache; on
// two cores a search on a cold cache already keeps both busy (a read from
// the disk costs the system tens of microseconds of a core, to start and to
// end), and giving way made it slower.
constexpr unsigned kCoresToReadAgain = 3;

// Listings held or in flight ahead for each worker (ListingsAhead).
constexpr std::size_t kListingsForEachWorker = 24;

// Workers that read from the cache, at most: the walk takes a directory in
// a microsecond or two, a worker reads one in some, so a few keep up with
// it; more only take turns at the kernel's lock on the process's table of
// descriptors, which every open and close takes.
constexpr std::size_t kMostFromTheCache = 8;

// Descriptors closed by a worker in one job.
constexpr std::size_t kCloseTogether = 8;

// Nodes and results kept for reuse beyond the listings held ahead.
constexpr std::size_t kSparesBeyondAhead = 8;

// Reads of the last 64 that waited on the disk before reads are taken to
// wait on it. From the cache, reads that take as long come in short bursts
// (a worker that lost its core, the kernel's own locks with many workers),
// a few in a row; from the disk, nearly every read waits.
constexpr int kSlowReadsOfSixtyFour = 48;

void JoinPath(std::string& path, const std::string& directory,
              std::string_view name) {
  path.reserve(directory.size() + 1 + name.size());
  path.assign(directory);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
}

// Whether two paths are the same. The paths of one walk share their
// start, so their ends are compared first.
bool SamePath(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t tail = std::min<std::size_t>(a.size(), 16);
  return std::memcmp(a.data() + a.size() - tail, b.data() + b.size() - tail,
                     tail) == 0 &&
         a == b;
}

std::string_view ParentOf(std::string_view path, std::string_view& name) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash + 1 == path.size()) return {};
  name = path.substr(slash + 1);
  return path.substr(0, slash == 0 ? 1 : slash);
}

template <typename T>
void EraseOne(std::vector<T>& values, const T& value) {
  auto at = std::find(values.begin(), values.end(), value);
  if (at != values.end()) values.erase(at);
}

}  // namespace

ReadAhead::ReadAhead(ReadAheadSource& source, unsigned workers,
                     ReadAheadBudget budget, bool slow)
    : source_(source),
      budget_(budget),
      workers_(workers),
      cores_(std::max(1u, AllowedCores())),
      // Every node out counts against the budget; batches of closes are
      // the rest, and one that finds no room is closed by the walk.
      queue_(2 * budget.listings + 64),
      slow_(slow) {
  // One worker at once, so that a system that refuses threads is known
  // from the start; the others when the work asks for them.
  StartWorker();
  if (threads_.empty()) workers_ = 0;
}

ReadAhead::~ReadAhead() {
  Stop();
  shutdown_.store(true, std::memory_order_seq_cst);
  WakeSleepers(kWakeAll);
  for (std::thread& thread : threads_) thread.join();
  for (Node* node : spare_nodes_) delete node;
  for (CloseBatch* batch : spare_batches_) delete batch;
}

// While reads come from the cache, as many threads as fit on the cores
// beside the walk; once they wait on the disk, all that were asked for,
// since each then spends its time waiting.
bool ReadAhead::StartWorker() {
  walk_core_.store(CurrentCore(), std::memory_order_relaxed);
  std::size_t allowed =
      slow_ ? workers_
            : std::min<std::size_t>({workers_, std::max(1u, cores_ - 1), kMostFromTheCache});
  if (threads_.size() >= allowed) return false;
  try {
    threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    workers_ = static_cast<unsigned>(threads_.size());  // the system gives no more
    return false;
  }
  spin_.store(Spins(), std::memory_order_relaxed);
  return true;
}

// Waiting threads spin only while every thread has a core of its own: a
// spinner would otherwise hold up the thread it waits for.
bool ReadAhead::Spins() const {
  return !slow_ && threads_.size() + 1 <= cores_;
}

// While reads come from the cache, the walk takes a listing within
// microseconds of its read: some dozens for each worker keep it busy, and
// far enough ahead that the subdirectories of a deep, narrow tree are known
// before the walk gets there, up to half the budget; more would only hold
// memory. Once reads wait on the disk, the whole budget keeps its queue
// full.
std::size_t ReadAhead::ListingsAhead() const {
  if (slow_) return budget_.listings;
  return std::max<std::size_t>(
      1, std::min(budget_.listings / 2, kListingsForEachWorker * threads_.size()));
}

bool ReadAhead::HasRoom() const {
  return ahead_ < ListingsAhead() && bytes_held_ < budget_.bytes;
}

// ---- The workers ----

// A worker never stays on the walk's core (core_placement.h): there it would
// only take turns with the walk. It looks as it takes a job, and while it
// spins.
void ReadAhead::AwayFromTheWalk() const {
  int walk_core = walk_core_.load(std::memory_order_relaxed);
  if (walk_core >= 0 && CurrentCore() == walk_core) LeaveCore(walk_core);
}

void ReadAhead::Work() {
  two_cores_.PlaceWorker();
  while (Job* job = NextJob()) {
    DeliverOwedWakes();
    AwayFromTheWalk();
    if (job->kind == Job::Kind::kClose) {
      auto& batch = static_cast<CloseBatch&>(*job);
      CloseAll(batch.descriptors, batch.count);
      Done(*job);
      continue;
    }
    auto& node = static_cast<Node&>(*job);
    if (node.claim.exchange(kByWorker, std::memory_order_acq_rel) == kByWalk)
      node.skipped = true;
    else
      Run(node);
    Done(node);
    DeliverOwedWakes();
  }
}

// The next job, or null once the engine shuts down. An idle worker watches
// the queue a while before it sleeps, where it has a core to itself.
ReadAhead::Job* ReadAhead::NextJob() {
  for (;;) {
    if (Job* job = queue_.TryPop()) {
      // More left behind, and nobody spinning to take it: one more
      // worker is woken, by this one rather than by the walk.
      if (queue_.MayHoldJobs() && spinners_.load(std::memory_order_seq_cst) == 0 &&
          sleepers_.load(std::memory_order_seq_cst) > 0)
        WakeSleepers(1);
      return job;
    }
    if (shutdown_.load(std::memory_order_acquire)) return nullptr;
    // A spinner takes the next job at once; the walk starts them one at a
    // time, so a few spinners take them all, and more would only burn
    // their cores.
    if (spin_.load(std::memory_order_relaxed) &&
        spinners_.load(std::memory_order_relaxed) < kMostSpinning) {
      spinners_.fetch_add(1, std::memory_order_seq_cst);
      bool seen = false;
      for (int spin = 0; spin < kIdleSpins && !seen; ++spin) {
        CpuPause();
        if (spin % 1024 == 1023) AwayFromTheWalk();
        seen = queue_.MayHoldJobs() || shutdown_.load(std::memory_order_relaxed);
      }
      spinners_.fetch_sub(1, std::memory_order_seq_cst);
      if (seen) continue;
    }
    std::uint32_t ticket = work_.load(std::memory_order_acquire);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    // A job pushed before the count rose is seen here; one pushed after
    // sees the sleeper and wakes it.
    if (!queue_.MayHoldJobs() && !shutdown_.load(std::memory_order_seq_cst))
      FutexWait(work_, ticket);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
  }
}

// Opens the directory from its parent without following a link, and keeps
// it only when it is the directory the parent's listing named; anything
// else (a mount point among them) the walk opens and checks itself. Where
// the listing cannot show that by itself, a stat does.
void ReadAhead::Run(Node& node) {
  auto started = std::chrono::steady_clock::now();
  const char* name = node.path.c_str() + node.name_at;
  int descriptor = -1;
  if (!node.cancelled.load(std::memory_order_relaxed))
    descriptor = node.parent_descriptor >= 0
                     ? openat(node.parent_descriptor, name, kOpenFlags)
                     : open(node.path.c_str(), kOpenFlags);
  std::unique_ptr<ReadAheadResult> result;
  if (descriptor >= 0 && !node.cancelled.load(std::memory_order_relaxed)) {
    result = source_.Read(descriptor, node.device, std::move(node.reuse));
    struct stat info;
    if (!source_.Confirms(*result, node.device, node.parent_inode, node.inode) &&
        (fstat(descriptor, &info) != 0 ||
         static_cast<std::uint64_t>(info.st_ino) != node.inode ||
         static_cast<std::uint64_t>(info.st_dev) != node.device))
      result.reset();
  }
  if (descriptor >= 0 && result == nullptr) {
    close(descriptor);
    descriptor = -1;
  }
  if (result != nullptr) {
    source_.Subdirectories(*result, node.subdirectories);
    node.bytes = source_.Bytes(*result);
  }
  node.result = std::move(result);
  node.descriptor = descriptor;
  node.took = std::chrono::steady_clock::now() - started;
  node.read_at = started + node.took;
}

// Hands a job back to the walk. The job is the walk's again from here on:
// it may be reused at once, so nothing of it is touched after.
void ReadAhead::Done(Job& job) {
  Job* head = done_.load(std::memory_order_relaxed);
  do {
    job.next_done = head;
  } while (!done_.compare_exchange_weak(head, &job, std::memory_order_seq_cst,
                                        std::memory_order_relaxed));
  // Only a walk that sleeps is woken: one that spins sees the list.
  if (walk_sleeps_.load(std::memory_order_seq_cst)) {
    finished_.fetch_add(1, std::memory_order_release);
    FutexWake(finished_, 1);
  }
}

// ---- The walk ----

// Wakes or starts workers for `jobs` new jobs. Waking a sleeper is a
// system call and an interrupt to another core, dearer on a virtual machine
// than reading a small directory, and is left to the workers wherever it
// can be, rather than to the walk, whom everything waits for: while reads
// come from the cache, a worker that is awake (spinning, or busy with a
// read) takes the job soon, and wakes another when it leaves more behind
// (NextJob). The walk wakes one only when all sleep, and starts one when
// none is idle. Once reads wait on the disk, each job wants a worker of its
// own, and as many are woken or started; while a few workers are awake, the
// wake-ups are theirs, each delivered as a worker takes a job or hands one
// back (DeliverOwedWakes), or by the walk before it waits. A walk that made
// them all itself spent a third of a cold search doing so. Nothing is lost
// if one comes late: the workers awake take every job queued (NextJob).
void ReadAhead::WakeWorkers(std::size_t jobs) {
  std::size_t spinning = spinners_.load(std::memory_order_seq_cst);
  std::size_t sleeping = sleepers_.load(std::memory_order_seq_cst);
  std::size_t wanted = 0;
  if (slow_)
    wanted = jobs > spinning ? jobs - spinning : 0;
  else if (sleeping >= threads_.size() || (spinning == 0 && sleeping == 0))
    wanted = 1;
  if (wanted == 0) return;
  if (sleeping > 0) {
    std::size_t woken = std::min(wanted, sleeping);
    if (slow_ && threads_.size() >= sleeping + spinning + kAwakeToWakeOthers)
      owed_wakes_.fetch_add(static_cast<std::uint32_t>(woken),
                            std::memory_order_relaxed);
    else
      WakeSleepers(woken);
    wanted -= woken;
  }
  while (wanted > 0 && StartWorker()) --wanted;
}

// Makes the wake-ups the walk left to the workers; any thread may call it.
void ReadAhead::DeliverOwedWakes() {
  if (owed_wakes_.load(std::memory_order_relaxed) == 0) return;
  std::uint32_t owed = owed_wakes_.exchange(0, std::memory_order_relaxed);
  if (owed > 0) WakeSleepers(owed);
}

// Wakes up to `count` sleeping workers; any thread may call it.
void ReadAhead::WakeSleepers(std::size_t count) {
  work_.fetch_add(1, std::memory_order_release);
  FutexWake(work_, static_cast<int>(std::min<std::size_t>(count, kWakeAll)));
}

ReadAhead::Node* ReadAhead::NewNode() {
  if (spare_nodes_.empty()) return new Node;
  Node* node = spare_nodes_.back();
  spare_nodes_.pop_back();
  return node;
}

void ReadAhead::Recycle(Node* node) {
  if (node->reuse != nullptr) Recycle(std::move(node->reuse));
  node->result.reset();
  if (spare_nodes_.size() >= ListingsAhead() + kSparesBeyondAhead) {
    delete node;
    return;
  }
  node->claim.store(kUnclaimed, std::memory_order_relaxed);
  node->cancelled.store(false, std::memory_order_relaxed);
  node->descriptor = -1;
  node->parent_descriptor = -1;
  node->bytes = 0;
  // The room of a small directory's subdirectories is kept, not that of
  // the largest one seen.
  node->subdirectories.Trim(512, 32);
  node->subdirectories.clear();
  node->skipped = false;
  node->parent = nullptr;
  node->state = Node::State::kOut;
  node->in_queue = node->dropped = node->counted = false;
  node->in_frontier = node->owns_descriptor = false;
  node->next = node->walked = 0;
  node->children.clear();
  spare_nodes_.push_back(node);
}

void ReadAhead::Recycle(std::unique_ptr<ReadAheadResult> result) {
  if (spare_results_.size() < ListingsAhead() + kSparesBeyondAhead)
    spare_results_.push_back(std::move(result));
}

// Queues the read of the `slot`-th subdirectory of `parent`.
ReadAhead::Node* ReadAhead::StartChild(Node& parent, std::size_t slot) {
  const Subdirectory& subdirectory = parent.subdirectories[slot];
  Node* node = NewNode();
  node->parent = &parent;
  node->slot = static_cast<std::uint32_t>(slot);
  node->depth = parent.depth + 1;
  std::string_view name = parent.subdirectories.NameOf(subdirectory);
  JoinPath(node->path, parent.path, name);
  node->name_at = node->path.size() - name.size();
  node->parent_descriptor = parent.descriptor;
  node->device = parent.device;
  node->parent_inode = parent.inode;
  node->inode = subdirectory.inode;
  if (!spare_results_.empty()) {
    node->reuse = std::move(spare_results_.back());
    spare_results_.pop_back();
  }
  node->state = Node::State::kOut;
  parent.children.push_back(node);
  if (!queue_.Push(node)) {
    // No room (never with the queue's size): the walk reads it itself.
    node->state = Node::State::kFailed;
    return node;
  }
  node->in_queue = true;
  node->counted = true;
  ++ahead_;
  ++jobs_out_;
  if (parent.descriptor >= 0) ++UseOf(parent.descriptor).reads;
  return node;
}

// Starts the reads nearest the walk while the budget has room.
void ReadAhead::Schedule() {
  std::size_t started = 0;
  while (!frontier_.empty()) {
    Node& nearest = *frontier_.front();
    if (nearest.next >= nearest.subdirectories.size()) {
      nearest.in_frontier = false;
      frontier_.erase(frontier_.begin());
      continue;
    }
    if (!HasRoom()) {
      if (!MakeRoomFor(nearest)) break;
      continue;
    }
    StartChild(nearest, nearest.next++);
    ++started;
  }
  if (started > 0) WakeWorkers(started);
}

namespace {

// Of two nodes apart at the same depth, whether the walk reaches `x`
// first: the one under the earlier of the two siblings where they part.
template <typename Node>
bool ReachedFirst(const Node* x, const Node* y) {
  while (x->parent != y->parent) {
    x = x->parent;
    y = y->parent;
  }
  return x->slot < y->slot;
}

// Whether the next subdirectory to start of `a` comes before that of `b`
// in walk order: a node below another comes first (its subdirectories lie
// within a subdirectory of the other that has been started), and of two
// apart, the one that the walk reaches first.
template <typename Node>
bool StartsBefore(const Node* a, const Node* b) {
  const Node* x = a;
  const Node* y = b;
  while (x->depth > y->depth) x = x->parent;
  if (x == y) return true;
  while (y->depth > x->depth) y = y->parent;
  if (x == y) return false;
  return ReachedFirst(x, y);
}

// Whether the `slot`-th subdirectory of `parent` comes before `node` in
// walk order.
template <typename Node>
bool ChildComesBefore(const Node* parent, std::size_t slot, const Node* node) {
  const Node* x = node;
  while (x->depth > parent->depth + 1) x = x->parent;
  if (x->depth == parent->depth + 1) {
    if (x->parent == parent) return slot < x->slot;
    x = x->parent;
  }
  // Now no deeper than `parent`: an ancestor of the child comes before it,
  // and of two apart, the one under the earlier sibling.
  const Node* y = parent;
  while (y->depth > x->depth) y = y->parent;
  if (y == x) return false;
  return ReachedFirst(y, x);
}

}  // namespace

// Once reads wait on the disk, the walk waits on each directory that it
// reaches before its read has ended. A directory found just ahead of the
// walk (the subdirectories of the one it waits for) would otherwise wait for
// room behind listings held far ahead, whose reads started while nothing
// nearer was known: the walk would take them one by one, as each takes its
// turn, and wait on each, one read at a time down a branch. So the listing
// held farthest ahead gives way: it is dropped, and read again when its
// turn comes, then from the cache. False when nothing held lies beyond
// `nearest`'s next subdirectory (reads in flight are left to end), and on
// fewer than three cores (kCoresToReadAgain).
bool ReadAhead::MakeRoomFor(const Node& nearest) {
  if (!slow_ || cores_ < kCoresToReadAgain || stack_.empty()) return false;
  // The last in walk order: the last child of the last child, down from the top.
  Node* farthest = stack_.front();
  while (!farthest->children.empty()) farthest = farthest->children.back();
  if (farthest->state != Node::State::kReady || farthest->parent == nullptr ||
      !ChildComesBefore(&nearest, nearest.next, farthest))
    return false;
  Node& parent = *farthest->parent;
  std::size_t slot = farthest->slot;
  Drop(farthest);
  // Its children are started in order, and it was the last: the next again.
  parent.next = std::min(parent.next, slot);
  if (!parent.in_frontier) AddToFrontier(&parent);
  return true;
}

// Kept in walk order of the subdirectory each starts next, so that the
// nearest is the first. Full (a deep tree with siblings left at every
// level), the farthest gives way: its subdirectories are read by the walk.
void ReadAhead::AddToFrontier(Node* node) {
  auto at = std::lower_bound(frontier_.begin(), frontier_.end(), node,
                             [](const Node* held, const Node* added) {
                               return StartsBefore(held, added);
                             });
  frontier_.insert(at, node);
  node->in_frontier = true;
  if (frontier_.size() > budget_.frontiers) {
    frontier_.back()->in_frontier = false;
    frontier_.pop_back();
  }
}

void ReadAhead::RemoveFromFrontier(Node* node) {
  if (!node->in_frontier) return;
  node->in_frontier = false;
  EraseOne(frontier_, node);
}

// Takes the jobs the workers have handed back; false when there were none.
bool ReadAhead::Completions() {
  if (done_.load(std::memory_order_relaxed) == nullptr) return false;
  Job* job = done_.exchange(nullptr, std::memory_order_acquire);
  while (job != nullptr) {
    Job* next = job->next_done;
    --jobs_out_;
    if (job->kind == Job::Kind::kClose)
      spare_batches_.push_back(static_cast<CloseBatch*>(job));
    else
      Completed(static_cast<Node&>(*job));
    job = next;
  }
  if (closing_.size() >= kCloseTogether) SendCloses();
  return true;
}

void ReadAhead::Completed(Node& node) {
  node.in_queue = false;
  if (node.parent_descriptor >= 0) {
    DescriptorUse& use = UseOf(node.parent_descriptor);
    if (--use.reads == 0 && use.close_when_free) {
      use.close_when_free = false;
      closing_.push_back(node.parent_descriptor);
    }
  }
  if (node.reuse != nullptr) Recycle(std::move(node.reuse));  // not read into
  if (node.skipped) {
    // The walk read it itself, and may be done with it already.
    if (node.dropped) Recycle(&node);
    return;
  }
  Measured(node);
  // Holds no listing from here on.
  if (node.dropped || node.result == nullptr) Uncount(node);
  if (node.dropped) {
    if (node.descriptor >= 0) CloseLater(node.descriptor);
    Recycle(&node);
    return;
  }
  if (node.result == nullptr) {
    node.state = Node::State::kFailed;
    return;
  }
  node.state = Node::State::kReady;
  node.owns_descriptor = true;
  bytes_held_ += node.bytes;
  if (!node.subdirectories.empty()) AddToFrontier(&node);
}

// Reads count as waiting on the disk once most of the last 64 waited
// (WaitedMicro) longer than a read from the cache takes: then every worker
// may start, and the whole budget is read ahead.
void ReadAhead::Measured(const Node& node) {
  double waited = WaitedMicro(node.took, node.bytes);
  slow_reads_ = (slow_reads_ << 1) | (waited > kWaitingOnTheDiskMicro ? 1u : 0u);
  if (!slow_ && std::popcount(slow_reads_) >= kSlowReadsOfSixtyFour) {
    slow_ = true;
    spin_.store(false, std::memory_order_relaxed);
  }
}

// Waits for the read of a node the walk wants, keeping the workers busy
// meanwhile. False when the walk claimed it to read it itself: while reads
// come from the cache, one no worker has begun is sooner read than waited
// for.
bool ReadAhead::WaitFor(Node& node) {
  int spins = 0;
  for (;;) {
    Completions();
    if (node.state != Node::State::kOut) return true;
    Schedule();
    if (!slow_) {
      std::uint8_t unclaimed = kUnclaimed;
      if (node.claim.compare_exchange_strong(unclaimed, kByWalk,
                                             std::memory_order_acq_rel))
        return false;
    }
    PauseOrSleep(spins);
  }
}

// The walk waits a moment for a job to come back: spinning while every
// thread has a core (Spins), sleeping once it has spun a while or where
// they do not.
void ReadAhead::PauseOrSleep(int& spins) {
  DeliverOwedWakes();
  if (Spins() && spins < kWalkSpins) {
    ++spins;
    CpuPause();
    return;
  }
  SleepUntilCompleted();
}

void ReadAhead::SleepUntilCompleted() {
  std::uint32_t ticket = finished_.load(std::memory_order_acquire);
  walk_sleeps_.store(true, std::memory_order_seq_cst);
  // A job handed back before the flag was set is seen here; one after
  // sees the flag and wakes the walk.
  if (done_.load(std::memory_order_seq_cst) == nullptr) FutexWait(finished_, ticket);
  walk_sleeps_.store(false, std::memory_order_relaxed);
}

// Takes a node out of the tree: what was read below it is dropped, and it
// is no longer its parent's child nor one to start children of.
void ReadAhead::Detach(Node* node) {
  while (!node->children.empty()) Drop(node->children.back());
  RemoveFromFrontier(node);
  if (node->parent != nullptr) EraseOne(node->parent->children, node);
}

// A node no longer holds, nor will hold, a listing ahead of the walk.
void ReadAhead::Uncount(Node& node) {
  if (!node.counted) return;
  node.counted = false;
  --ahead_;
}

// The walk has finished with a directory of its own: what was read below
// it and not taken is dropped, and it leaves the tree.
void ReadAhead::Finish(Node* node) {
  Detach(node);
  // Its descriptor is the walk's, which gives it back.
  if (node->in_queue)
    node->dropped = true;
  else
    Recycle(node);
}

// Drops a node the walk has not taken, and everything read below it.
void ReadAhead::Drop(Node* node) {
  Detach(node);
  node->parent = nullptr;
  if (node->state == Node::State::kOut) {
    // Freed, and its descriptor closed, once its worker hands it back.
    node->cancelled.store(true, std::memory_order_relaxed);
    node->dropped = true;
    return;
  }
  Uncount(*node);
  if (node->state == Node::State::kReady) {
    bytes_held_ -= node->bytes;
    if (node->owns_descriptor) CloseLater(node->descriptor);
  }
  Recycle(node);
}

// The walk enters the subdirectory `slot` of `parent`: those before it that
// were read ahead are dropped, and none before it is started.
void ReadAhead::DropChildrenBefore(Node& parent, std::size_t slot) {
  while (!parent.children.empty() && parent.children.front()->slot < slot)
    Drop(parent.children.front());
  parent.next = std::max(parent.next, slot + 1);
  parent.walked = slot + 1;
}

void ReadAhead::PopTo(const Node* parent) {
  while (!stack_.empty() && stack_.back() != parent) {
    Node* done = stack_.back();
    stack_.pop_back();
    Finish(done);
  }
}

// Everything is dropped: reads out end on their own and are freed as they
// come back.
void ReadAhead::Reset() {
  while (!stack_.empty()) {
    Node* done = stack_.back();
    stack_.pop_back();
    Finish(done);
  }
  for (Node* node : frontier_) node->in_frontier = false;
  frontier_.clear();
}

// Where `path` is among the walk's directories: its parent's node and its
// place there, or null. `slot` is SIZE_MAX when `path` is one of the
// walk's directories itself.
ReadAhead::Node* ReadAhead::Locate(std::string_view path, std::size_t& slot) {
  std::string_view name;
  std::string_view parent_path = ParentOf(path, name);
  for (auto at = stack_.rbegin(); at != stack_.rend(); ++at) {
    Node& node = **at;
    if (SamePath(node.path, path)) {
      slot = SIZE_MAX;  // the walk lists this directory again
      return &node;
    }
    if (parent_path.empty() || !SamePath(node.path, parent_path)) continue;
    const SubdirectoryList& subdirectories = node.subdirectories;
    // Mostly the next after the one taken last: looked for from there on,
    // and around.
    std::size_t count = subdirectories.size();
    for (std::size_t k = 0; k < count; ++k) {
      std::size_t i = (node.walked + k) % count;
      if (subdirectories.NameOf(subdirectories[i]) == name) {
        slot = i;
        return &node;
      }
    }
    return nullptr;
  }
  return nullptr;
}

Prefetched ReadAhead::Take(std::string_view path, std::span<const int> done_with,
                           std::unique_ptr<ReadAheadResult> emptied) {
  walk_core_.store(CurrentCore(), std::memory_order_relaxed);
  if (emptied != nullptr) Recycle(std::move(emptied));
  for (int descriptor : done_with) GiveBack(descriptor);
  Completions();
  Prefetched taken;
  std::size_t slot = 0;
  Node* parent = Locate(path, slot);
  if (parent != nullptr && slot == SIZE_MAX) {
    // A directory of the walk's, listed again: it reads it itself.
    PopTo(parent);
    Schedule();
    return taken;
  }
  if (parent == nullptr) {
    // Unknown: a new top.
    Reset();
    Node* top = NewNode();
    top->path.assign(path);
    top->state = Node::State::kTaken;
    stack_.push_back(top);
    return taken;
  }
  PopTo(parent);
  DropChildrenBefore(*parent, slot);
  Node* node = nullptr;
  if (!parent->children.empty() && parent->children.front()->slot == slot)
    node = parent->children.front();
  if (node == nullptr) {
    // Not started: the walk reads it itself.
    node = NewNode();
    node->parent = parent;
    node->slot = static_cast<std::uint32_t>(slot);
    node->depth = parent->depth + 1;
    node->path.assign(path);
    node->state = Node::State::kTaken;
    parent->children.push_back(node);
  } else if (node->state == Node::State::kOut && !WaitFor(*node)) {
    // Claimed to be read by the walk; its worker still hands it back.
    node->state = Node::State::kTaken;
    Uncount(*node);
    node->descriptor = -1;
  } else if (node->state == Node::State::kFailed) {
    node->state = Node::State::kTaken;
  } else {
    taken.result = std::move(node->result);
    taken.descriptor = node->descriptor;
    taken.device = node->device;
    taken.inode = node->inode;
    taken.read_at = node->read_at;
    bytes_held_ -= node->bytes;
    Uncount(*node);
    // The walk's now; children are still opened from it until given back.
    node->owns_descriptor = false;
    node->state = Node::State::kTaken;
  }
  stack_.push_back(node);
  Schedule();
  return taken;
}

void ReadAhead::Descend(std::string_view path, int descriptor,
                        std::uint64_t device, std::uint64_t inode,
                        const SubdirectoryList& subdirectories) {
  Completions();
  if (stack_.empty() || subdirectories.empty()) return;
  Node& node = *stack_.back();
  if (!SamePath(node.path, path)) return;
  // The walk read it itself: what a worker read of it before (a listing
  // the walk found outdated) gives way.
  while (!node.children.empty()) Drop(node.children.back());
  RemoveFromFrontier(&node);
  node.subdirectories = subdirectories;
  node.next = 0;
  node.walked = 0;
  node.descriptor = descriptor;
  node.owns_descriptor = false;
  node.device = device;
  node.inode = inode;
  AddToFrontier(&node);
  Schedule();
}

void ReadAhead::Close(std::span<const int> descriptors) {
  for (int descriptor : descriptors) GiveBack(descriptor);
  Completions();
}

// The walk is done with a descriptor: no child is opened from it any more,
// and it is closed once no read out opens from it.
void ReadAhead::GiveBack(int descriptor) {
  if (descriptor < 0) return;
  for (auto at = stack_.rbegin(); at != stack_.rend(); ++at)
    if ((*at)->descriptor == descriptor && !(*at)->owns_descriptor) {
      (*at)->descriptor = -1;
      break;
    }
  CloseLater(descriptor);
}

ReadAhead::DescriptorUse& ReadAhead::UseOf(int descriptor) {
  auto at = static_cast<std::size_t>(descriptor);
  if (at >= uses_.size()) uses_.resize(std::max(at + 1, 2 * uses_.size()));
  return uses_[at];
}

void ReadAhead::CloseLater(int descriptor) {
  DescriptorUse& use = UseOf(descriptor);
  if (use.reads > 0) {
    use.close_when_free = true;  // by the last read's Completed
    return;
  }
  closing_.push_back(descriptor);
  if (closing_.size() >= kCloseTogether) SendCloses();
}

// Closes go to the workers, several to a job (one system call for all,
// submission_ring.h): the walk goes on at once.
void ReadAhead::SendCloses() {
  while (!closing_.empty()) {
    CloseBatch* batch;
    if (spare_batches_.empty()) {
      batch = new CloseBatch;
    } else {
      batch = spare_batches_.back();
      spare_batches_.pop_back();
    }
    batch->count = std::min(closing_.size(), CloseBatch::kMost);
    std::copy(closing_.end() - static_cast<std::ptrdiff_t>(batch->count),
              closing_.end(), batch->descriptors);
    closing_.resize(closing_.size() - batch->count);
    if (!queue_.Push(batch)) {
      CloseAll(batch->descriptors, batch->count);
      spare_batches_.push_back(batch);
      continue;
    }
    ++jobs_out_;
    // Not worth a wake-up while a worker is awake to take it.
    if (sleepers_.load(std::memory_order_seq_cst) >= threads_.size())
      WakeSleepers(1);
  }
}

void ReadAhead::Stop() {
  Reset();
  // Every job out is waited for: reads in flight are dropped as they come
  // back, and the descriptors they opened from are closed then.
  int spins = 0;
  while (jobs_out_ > 0)
    if (!Completions()) PauseOrSleep(spins);
  CloseAll(closing_.data(), closing_.size());
  closing_.clear();
}

double WaitedMicro(std::chrono::steady_clock::duration took, std::size_t bytes) {
  // A listing holds some 40 to 60 bytes an entry (its record and its name).
  constexpr double kMicroPerByte = 1.0 / 64;
  double micro = std::chrono::duration<double, std::micro>(took).count();
  return std::max(0.0, micro - static_cast<double>(bytes) * kMicroPerByte);
}

unsigned AllowedCores() {
  // The cores this process may run on (taskset narrows them), not the
  // machine's; the machine's only where the system does not say.
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
  return std::thread::hardware_concurrency();
}

namespace {

// FERRIT_READ_AHEAD_WORKERS when it holds a number.
bool RequestedWorkers(unsigned& count) {
  const char* text = std::getenv("FERRIT_READ_AHEAD_WORKERS");
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0') return false;
  count = static_cast<unsigned>(std::min(value, 64ul));
  return true;
}

}  // namespace

bool ReadAheadRequested() {
  unsigned count = 0;
  return RequestedWorkers(count);
}

unsigned ReadAheadWorkers() {
  if (unsigned count = 0; RequestedWorkers(count)) return count;
  unsigned cores = AllowedCores();
  if (cores <= 1) return 0;
  return std::min(4 * cores, 64u);
}

}  // namespace ferrit::platform::posix
