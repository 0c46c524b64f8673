#include "platform/posix/read_ahead.h"

#include "platform/posix/submission_ring.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace ferrit::platform::posix {

// A known directory whose subdirectories are still to be started.
struct ReadAhead::Frontier {
  WalkPosition position;
  std::string path;
  // The directory's descriptor, or -1: children are then opened by path.
  // Borrowed from the walk's listing (which gives it back through Close)
  // unless `owns`: the listing it came with was dropped.
  int descriptor = -1;
  bool owns = false;
  std::uint64_t device = 0;  // identity of the directory
  std::uint64_t inode = 0;
  SubdirectoryList subdirectories;
  std::size_t next = 0;   // the first not started
  unsigned opening = 0;   // workers opening a child from the descriptor
};

struct ReadAhead::Task {
  enum class State { Reading, Ready, Failed };
  WalkPosition position;
  std::string path;
  State state = State::Reading;
  // Dropped while in flight: its worker frees it. Written under the lock,
  // read by the worker between its system calls.
  std::atomic<bool> cancelled{false};
  std::atomic<bool> finished{false};  // no longer Reading, for a spinning walk
  Prefetched prefetched;
  std::size_t bytes = 0;
};

namespace {

constexpr int kOpenFlags =
    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// Walk order of the child `index` of `parent` against `position`.
int CompareChild(const WalkPosition& parent, std::uint32_t index,
                 const WalkPosition& position) {
  std::size_t common = std::min(parent.size(), position.size());
  for (std::size_t i = 0; i < common; ++i)
    if (parent[i] != position[i]) return parent[i] < position[i] ? -1 : 1;
  if (position.size() <= parent.size()) return 1;  // below `position`
  if (index != position[parent.size()]) return index < position[parent.size()] ? -1 : 1;
  return position.size() == parent.size() + 1 ? 0 : -1;
}

// Pauses a waiting thread spins before it sleeps: some ten microseconds
// for the walk, more for an idle worker (a pause is 10 to 150 cycles).
constexpr int kSpins = 2000;
constexpr int kIdleSpins = 4000;

// An object kept for reuse, or null.
template <typename T>
std::unique_ptr<T> PopSpare(std::vector<std::unique_ptr<T>>& spares) {
  if (spares.empty()) return nullptr;
  std::unique_ptr<T> spare = std::move(spares.back());
  spares.pop_back();
  return spare;
}

// An object kept for reuse, or a new one.
template <typename T>
std::unique_ptr<T> TakeSpare(std::vector<std::unique_ptr<T>>& spares) {
  std::unique_ptr<T> spare = PopSpare(spares);
  return spare != nullptr ? std::move(spare) : std::make_unique<T>();
}

// Walk order of the child `a` of `parent_a` against the child `b` of
// `parent_b`, without building either position.
int CompareChildren(const WalkPosition& parent_a, std::uint32_t a,
                    const WalkPosition& parent_b, std::uint32_t b) {
  std::size_t length_a = parent_a.size() + 1, length_b = parent_b.size() + 1;
  for (std::size_t i = 0; i < std::min(length_a, length_b); ++i) {
    std::uint32_t x = i < parent_a.size() ? parent_a[i] : a;
    std::uint32_t y = i < parent_b.size() ? parent_b[i] : b;
    if (x != y) return x < y ? -1 : 1;
  }
  return length_a == length_b ? 0 : (length_a < length_b ? -1 : 1);
}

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

}  // namespace

ReadAhead::ReadAhead(ReadAheadSource& source, unsigned workers,
                     ReadAheadBudget budget, bool slow)
    : source_(source), budget_(budget), workers_(workers) {
  // One fewer than the cores to begin with, since the walk reads too; the
  // others when reads turn out to wait on the disk (Measured).
  std::lock_guard lock(mutex_);
  unsigned cores = AllowedCores();
  unsigned first = slow ? workers_ : std::min(workers_, std::max(1u, cores - (cores > 1)));
  if (slow) mean_read_micro_ = 1000;
  while (threads_.size() < first && StartWorker()) {
  }
  if (threads_.empty()) workers_ = 0;
  spin_ = threads_.size() < cores;
}

bool ReadAhead::StartWorker() {
  try {
    threads_.emplace_back([this] { Work(); });
    return true;
  } catch (const std::system_error&) {
    workers_ = static_cast<unsigned>(threads_.size());  // the system gives no more
    return false;
  }
}

ReadAhead::~ReadAhead() {
  Stop();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    threads.swap(threads_);
  }
  work_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

bool ReadAhead::HasRoom() const {
  return tasks_.size() < ListingsAhead() && bytes_held_ < budget_.bytes;
}

// While reads come from the cache, the walk takes a listing within
// microseconds of its read, and half the budget keeps the workers busy:
// the rest would only hold memory, more of it the further they ran ahead.
// Once reads wait on the disk, the whole budget keeps its queue full.
std::size_t ReadAhead::ListingsAhead() const {
  return spin_ ? std::max<std::size_t>(1, budget_.listings / 2) : budget_.listings;
}

// Reads that wait on the disk take a few hundred microseconds or more, those
// served from the cache some ten. While reads are fast, the workers and the
// walk have a core each (more would only take turns on them, at the cost of
// switches between them); once they are slow, more start, each keeping a
// read in flight, so that the disk sees a queue.
void ReadAhead::Measured(std::chrono::steady_clock::duration took,
                         std::size_t bytes) {
  // A running mean over the last few dozen reads, in microseconds: one read
  // whose worker lost its core for a while does not count as a slow disk.
  mean_read_micro_ += (WaitedMicro(took, bytes) - mean_read_micro_) / 32;
  if (mean_read_micro_ > kWaitingOnTheDiskMicro &&
      threads_.size() < workers_) {
    // More threads than cores now: an idle one must leave its core.
    spin_ = false;
    StartWorker();
  }
}

bool ReadAhead::PickNearest(Frontier*& nearest, std::size_t& index) {
  nearest = nullptr;
  for (std::size_t at = 0; at < frontiers_.size();) {
    Frontier& frontier = *frontiers_[at];
    // Subdirectories behind the walk (or the one it reads itself) are
    // never wanted again.
    while (frontier.next < frontier.subdirectories.size() &&
           CompareChild(frontier.position,
                        frontier.subdirectories[frontier.next].index,
                        walk_position_) <= 0)
      GiveUpOpened(frontier.subdirectories[frontier.next++]);
    if (frontier.next == frontier.subdirectories.size()) {
      if (frontier.opening == 0) {
        EraseFrontier(at);
        continue;
      }
    } else {
      std::uint32_t candidate = frontier.subdirectories[frontier.next].index;
      // Nearer when it comes first in walk order.
      if (nearest == nullptr ||
          CompareChildren(frontier.position, candidate, nearest->position,
                          nearest->subdirectories[nearest->next].index) < 0)
        nearest = &frontier;
    }
    ++at;
  }
  if (nearest == nullptr) return false;
  index = nearest->next++;
  return true;
}

void ReadAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (shutdown_) return;
    // Descriptors given back are closed several at a time (one system
    // call for all, submission_ring.h), and all before the worker idles.
    if (closing_.size() >= kCloseTogether && CloseGivenBack(lock)) continue;
    Frontier* frontier = nullptr;
    std::size_t index = 0;
    if (HasRoom() && PickNearest(frontier, index))
      RunTask(lock, *frontier, index, true);
    else if (closing_.empty() || !CloseGivenBack(lock))
      WaitForWork(lock);
  }
}

// A worker with nothing to start. While the workers and the walk fit on the
// cores, it watches for new work a while before sleeping: from the cache a
// directory takes some microseconds, and a sleep and a wake-up cost two
// system calls and an interrupt between cores, as much as the read itself.
void ReadAhead::WaitForWork(std::unique_lock<SpinMutex>& lock) {
  if (spin_) {
    std::uint64_t seen = generation_.load(std::memory_order_relaxed);
    lock.unlock();
    for (int spin = 0; spin < kIdleSpins; ++spin) {
      if (generation_.load(std::memory_order_relaxed) != seen) break;
      CpuPause();
    }
    lock.lock();
    if (shutdown_ || generation_.load(std::memory_order_relaxed) != seen) return;
  }
  ++idle_;
  work_.wait(lock);
  --idle_;
}

void ReadAhead::Changed() {
  generation_.fetch_add(1, std::memory_order_relaxed);
}

// Starts the read of the `index`-th subdirectory of `frontier` and hands its
// result over: run by the workers, and by a walk that would otherwise wait.
// Called and returns with the lock held; reads without it.
void ReadAhead::RunTask(std::unique_lock<SpinMutex>& lock, Frontier& frontier,
                        std::size_t index, bool on_worker) {
  Subdirectory& child = frontier.subdirectories[index];
  int opened = child.descriptor;
  if (opened >= 0) {
    child.descriptor = -1;
    --opened_ahead_;
  }
  // Room for the children this read may open ahead: a worker's only, as
  // the walk has enough of its own to do, and only while reads come from
  // the cache: where opens wait on the disk, the walk would wait for them
  // with the directory already read.
  std::size_t granted = 0;
  if (on_worker && spin_) {
    std::size_t most = OpenedAheadAtMost();
    granted = std::min(kOpenTogether, most > opened_ahead_ ? most - opened_ahead_ : 0);
    opened_ahead_ += granted;
  }
  std::unique_ptr<Task> owned = TakeSpare(spare_tasks_);
  owned->position.reserve(frontier.position.size() + 1);
  owned->position = frontier.position;
  owned->position.push_back(child.index);
  std::string_view child_name = frontier.subdirectories.NameOf(child);
  JoinPath(owned->path, frontier.path, child_name);
  // The name, at the end of the task's path, which only this thread writes.
  const char* name = owned->path.c_str() + (owned->path.size() - child_name.size());
  Task& task = *owned;
  tasks_.push_back(std::move(owned));
  ++reading_;
  ++frontier.opening;
  int parent = frontier.descriptor;
  opening_from_.push_back(parent);
  std::uint64_t device = frontier.device;
  std::uint64_t parent_inode = frontier.inode;
  std::uint64_t inode = child.inode;
  std::unique_ptr<Frontier> known = TakeSpare(spare_frontiers_);
  // Made by the source when none is kept.
  std::unique_ptr<ReadAheadResult> reuse = PopSpare(spare_results_);
  lock.unlock();

  // Opened from the parent without following a link, and kept only when
  // it is the directory the parent's listing named; anything else (a
  // mount point among them) the walk opens and checks itself. Where the
  // listing cannot show that by itself, a stat does.
  auto started = std::chrono::steady_clock::now();
  int descriptor = opened >= 0   ? opened
                   : parent >= 0 ? openat(parent, name, kOpenFlags)
                                 : open(task.path.c_str(), kOpenFlags);
  std::unique_ptr<ReadAheadResult> result;
  if (descriptor >= 0 && !task.cancelled.load(std::memory_order_relaxed)) {
    result = source_.Read(descriptor, device, std::move(reuse));
    struct stat info;
    if (!source_.Confirms(*result, device, parent_inode, inode) &&
        (fstat(descriptor, &info) != 0 ||
         static_cast<std::uint64_t>(info.st_ino) != inode ||
         static_cast<std::uint64_t>(info.st_dev) != device))
      result.reset();
  }
  if (descriptor >= 0 && result == nullptr) {
    close(descriptor);
    descriptor = -1;
  }
  std::size_t bytes = 0;
  std::size_t subdirectory_count = 0;
  std::size_t opened_count = 0;
  if (descriptor >= 0) {
    source_.Subdirectories(*result, known->subdirectories);
    bytes = source_.Bytes(*result);
    if (!task.cancelled.load(std::memory_order_relaxed))
      opened_count = OpenAhead(descriptor, known->subdirectories, granted);
  }

  auto took = std::chrono::steady_clock::now() - started;
  lock.lock();
  opened_ahead_ -= granted - opened_count;
  Measured(took, bytes);
  // The frontier entry, and the descriptor it opens from, are given up
  // only now: neither is dropped or closed in the middle of a read.
  --frontier.opening;
  opening_from_.erase(std::find(opening_from_.begin(), opening_from_.end(), parent));
  --reading_;
  // Not read into: kept for the next.
  if (reuse != nullptr) Recycle(std::move(reuse));
  if (task.cancelled) {
    if (descriptor >= 0) close(descriptor);
    auto at = std::find_if(tasks_.begin(), tasks_.end(),
                           [&](const auto& held) { return held.get() == &task; });
    Recycle(std::move(*at));
    tasks_.erase(at);
    Recycle(std::move(known));
  } else if (descriptor < 0) {
    task.state = Task::State::Failed;
    task.finished.store(true, std::memory_order_release);
    Recycle(std::move(known));
  } else {
    task.state = Task::State::Ready;
    task.bytes = bytes;
    bytes_held_ += bytes;
    task.prefetched.result = std::move(result);
    task.prefetched.descriptor = descriptor;
    task.prefetched.device = device;
    task.prefetched.inode = inode;
    task.prefetched.read_at = started + took;
    if (!known->subdirectories.empty()) {
      subdirectory_count = known->subdirectories.size();
      known->position = task.position;
      known->path = task.path;
      known->device = device;
      known->inode = inode;
      known->descriptor = descriptor;
      AddFrontier(std::move(known));
    } else {
      Recycle(std::move(known));
    }
    task.finished.store(true, std::memory_order_release);
  }
  Changed();

  // Only a walk that sleeps for this read (or for any) is woken, and only
  // as many sleeping workers as there may be new work for: each wake-up
  // costs system calls, and with many reads in flight the walk would
  // otherwise wake for each. The wake-ups are made without the lock, which
  // the others would otherwise wait for through the system call.
  bool wake_walk =
      walk_waiting_ && (walk_waits_for_ == nullptr || walk_waits_for_ == &task);
  std::size_t wake = WorkersToWake(subdirectory_count + 1);
  if (wake_walk || wake > 0) {
    lock.unlock();
    if (wake_walk) ready_.notify_one();
    if (wake > 0) work_.notify(static_cast<int>(wake));
    lock.lock();
  }
}

// Opens up to `granted` of the first subdirectories of a directory just
// read, in one batch; returns how many it holds open. Called without the
// lock: the subdirectories are the caller's until it hands them over.
std::size_t ReadAhead::OpenAhead(int descriptor, SubdirectoryList& subdirectories,
                                 std::size_t granted) {
  std::size_t count = std::min(granted, subdirectories.size());
  // One open gains nothing from a batch.
  if (count < 2) return 0;
  SubmissionRing* ring = SubmissionRing::OfThisThread();
  if (ring == nullptr) return 0;
  const char* names[kOpenTogether];
  for (std::size_t i = 0; i < count; ++i)
    names[i] = subdirectories.EndedNameOf(subdirectories[i]);
  int results[kOpenTogether];
  ring->OpenAt(descriptor, names, count, kOpenFlags, results);
  std::size_t held = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (results[i] < 0) continue;
    subdirectories[i].descriptor = results[i];
    ++held;
  }
  return held;
}

// Descriptors opened ahead are held within half the listing budget.
std::size_t ReadAhead::OpenedAheadAtMost() const { return budget_.listings / 2; }

// A child opened ahead that no read will use: its descriptor is closed
// with those given back. Called with the lock held.
void ReadAhead::GiveUpOpened(Subdirectory& subdirectory) {
  if (subdirectory.descriptor < 0) return;
  closing_.push_back(subdirectory.descriptor);
  subdirectory.descriptor = -1;
  --opened_ahead_;
}

std::size_t ReadAhead::WorkersToWake(std::size_t tasks) const {
  if (!HasRoom()) return 0;
  // No more than can start a read: a worker woken for nothing costs as much
  // as one that works.
  std::size_t wake = std::min({tasks, idle_, ListingsAhead() - tasks_.size()});
  if (wake == 0 && idle_ > 0 && !closing_.empty()) wake = 1;
  return wake;
}

// Called with the lock held: the wake-ups are made once it is let go
// (Take), or a woken worker would at once wait for it.
void ReadAhead::WakeWorkers(std::size_t tasks) {
  workers_to_wake_ = std::max(workers_to_wake_, WorkersToWake(tasks));
}

// The walk has taken its next directory: what lies behind it is dropped,
// and the room freed goes to the workers.
void ReadAhead::WalkMoved() {
  DropBehind();
  Changed();
  // Workers that sleep for room are woken when half of it is free, not at
  // each directory the walk takes: they then fill it in one go.
  if (tasks_.size() <= ListingsAhead() / 2) WakeWorkers(idle_);
}

void ReadAhead::Recycle(std::unique_ptr<Task> task) {
  if (spare_tasks_.size() >= SparesAtMost()) return;
  // Its position and path keep their room; its state starts afresh.
  task->state = Task::State::Reading;
  task->cancelled.store(false, std::memory_order_relaxed);
  task->finished.store(false, std::memory_order_relaxed);
  task->prefetched = Prefetched();
  task->bytes = 0;
  spare_tasks_.push_back(std::move(task));
}

void ReadAhead::Recycle(std::unique_ptr<ReadAheadResult> result) {
  if (spare_results_.size() < SparesAtMost()) spare_results_.push_back(std::move(result));
}

void ReadAhead::Recycle(std::unique_ptr<Frontier> frontier) {
  for (std::size_t at = 0; at < frontier->subdirectories.size(); ++at)
    GiveUpOpened(frontier->subdirectories[at]);
  if (spare_frontiers_.size() >= SparesAtMost()) return;
  // The room of a small directory's subdirectories is kept, not that of
  // the largest one seen.
  frontier->subdirectories.Trim(512, 32);
  frontier->subdirectories.clear();
  frontier->descriptor = -1;
  frontier->owns = false;
  frontier->next = 0;
  frontier->opening = 0;
  spare_frontiers_.push_back(std::move(frontier));
}

void ReadAhead::EraseFrontier(std::size_t at) {
  Frontier& frontier = *frontiers_[at];
  if (frontier.owns) close(frontier.descriptor);
  Recycle(std::move(frontiers_[at]));
  frontiers_.erase(frontiers_.begin() + static_cast<std::ptrdiff_t>(at));
}

void ReadAhead::AddFrontier(std::unique_ptr<Frontier> frontier) {
  if (frontiers_.size() >= budget_.frontiers) {
    // Full (a deep tree with siblings left at every level): the entry
    // farthest in walk order gives way, or the new one is not kept.
    std::size_t farthest = frontiers_.size();
    for (std::size_t at = 0; at < frontiers_.size(); ++at)
      if (frontiers_[at]->opening == 0 &&
          (farthest == frontiers_.size() ||
           frontiers_[farthest]->position < frontiers_[at]->position))
        farthest = at;
    if (farthest == frontiers_.size() ||
        frontiers_[farthest]->position < frontier->position) {
      Recycle(std::move(frontier));
      return;
    }
    EraseFrontier(farthest);
  }
  frontiers_.push_back(std::move(frontier));
}

bool ReadAhead::InUse(int descriptor) const {
  return std::find(opening_from_.begin(), opening_from_.end(), descriptor) !=
         opening_from_.end();
}

void ReadAhead::Close(std::span<const int> descriptors) {
  std::unique_lock lock(mutex_);
  for (int descriptor : descriptors) GiveBack(lock, descriptor);
}

void ReadAhead::GiveBack(std::unique_lock<SpinMutex>& lock, int descriptor) {
  if (descriptor < 0) return;
  // No child is opened from it any more.
  for (auto& frontier : frontiers_)
    if (frontier->descriptor == descriptor && !frontier->owns)
      frontier->descriptor = -1;
  // Children opened ahead and given up wait among them too, within their
  // own room.
  if (spin_ && closing_.size() < std::min(kClosingAtMost, budget_.listings) +
                                     OpenedAheadAtMost()) {
    // Closed by a worker between its reads: the walk goes on at once, and
    // the table of descriptors is changed by one thread at a time.
    closing_.push_back(descriptor);
    Changed();
    return;
  }
  // Reads that open from it are waited for.
  if (InUse(descriptor)) {
    walk_waiting_ = true;
    ready_.wait(lock, [&] { return !InUse(descriptor); });
    walk_waiting_ = false;
  }
  close(descriptor);
}

// Closes the descriptors given back that no read opens from any more.
// Called and returns with the lock held; closes without it.
bool ReadAhead::CloseGivenBack(std::unique_lock<SpinMutex>& lock) {
  std::size_t free_count = 0;
  // Children opened ahead and given up join the list too, so it may hold
  // more than one batch: the rest waits for the next call.
  int free[kClosingAtMost];
  for (std::size_t at = 0; at < closing_.size() && free_count < kClosingAtMost;) {
    if (InUse(closing_[at])) {
      ++at;
      continue;
    }
    free[free_count++] = closing_[at];
    closing_[at] = closing_.back();
    closing_.pop_back();
  }
  if (free_count == 0) return false;
  ++reading_;  // Stop waits for these too
  lock.unlock();
  CloseAll(free, free_count);
  lock.lock();
  --reading_;
  // Only a walk that waits for reads to end (Stop), not for its next
  // directory, is woken; and without the lock, which it would otherwise
  // wait for at once.
  if (walk_waiting_ && walk_waits_for_ == nullptr) {
    lock.unlock();
    ready_.notify_one();
    lock.lock();
  }
  return true;
}

void ReadAhead::DropTask(std::size_t at) {
  Task& task = *tasks_[at];
  if (task.state == Task::State::Reading) {
    task.cancelled = true;
    return;
  }
  if (int descriptor = task.prefetched.descriptor; descriptor >= 0) {
    // A frontier entry that opens from it takes it over.
    auto frontier = std::find_if(frontiers_.begin(), frontiers_.end(), [&](const auto& f) {
      return f->descriptor == descriptor && !f->owns;
    });
    if (frontier != frontiers_.end())
      (*frontier)->owns = true;
    else
      close(descriptor);
  }
  bytes_held_ -= task.bytes;
  Recycle(std::move(tasks_[at]));
  tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(at));
}

void ReadAhead::DropBehind() {
  for (std::size_t at = tasks_.size(); at-- > 0;) {
    const Task& task = *tasks_[at];
    if (!task.cancelled && task.position < walk_position_) DropTask(at);
  }
}

Prefetched ReadAhead::Take(std::string_view path, std::span<const int> done_with,
                           std::unique_ptr<ReadAheadResult> emptied) {
  std::unique_lock lock(mutex_);
  if (emptied != nullptr) Recycle(std::move(emptied));
  Prefetched taken = TakeLocked(lock, path, done_with);
  std::size_t wake = std::exchange(workers_to_wake_, 0);
  lock.unlock();
  if (wake > 0) work_.notify(static_cast<int>(wake));
  return taken;
}

Prefetched ReadAhead::TakeLocked(std::unique_lock<SpinMutex>& lock,
                                 std::string_view path,
                                 std::span<const int> done_with) {
  for (int descriptor : done_with) GiveBack(lock, descriptor);
  Prefetched taken;
  auto task_at = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto& task) {
    return !task->cancelled && SamePath(task->path, path);
  });
  if (task_at != tasks_.end()) {
    Task* task = task_at->get();
    // A read in flight ends within microseconds on a warm cache. Meanwhile
    // the walk reads the next directory due itself, as a worker would: the
    // walk needs it next anyway. With nothing to start it watches the task
    // a while, and sleeps only then, since a sleep and a wake-up cost
    // system calls on both sides. Only the walk removes a task it waits for.
    while (task->state == Task::State::Reading) {
      Frontier* frontier = nullptr;
      std::size_t index = 0;
      // Only while workers and walk fit on the cores: when reads wait on
      // the disk, a read of the walk's own would hold it up after its
      // directory has arrived.
      if (spin_ && HasRoom() && PickNearest(frontier, index)) {
        RunTask(lock, *frontier, index, false);
        continue;
      }
      if (spin_) {
        lock.unlock();
        for (int spin = 0;
             spin < kSpins && !task->finished.load(std::memory_order_acquire); ++spin)
          CpuPause();
        lock.lock();
        if (task->state != Task::State::Reading) break;
      }
      walk_waiting_ = true;
      walk_waits_for_ = task;
      ready_.wait(lock, [&] { return task->state != Task::State::Reading; });
      walk_waits_for_ = nullptr;
      walk_waiting_ = false;
    }
    walk_position_ = task->position;
    walk_path_.assign(path);
    auto at = std::find_if(tasks_.begin(), tasks_.end(),
                           [&](const auto& held) { return held.get() == task; });
    if (task->state == Task::State::Ready) {
      taken = std::move(task->prefetched);
      bytes_held_ -= task->bytes;
    }
    walk_read_itself_ = taken.result == nullptr;
    Recycle(std::move(*at));
    tasks_.erase(at);
    WalkMoved();
    return taken;
  }
  // Not started: its place comes from its parent's entry.
  std::string_view name;
  std::string_view parent = ParentOf(path, name);
  for (const auto& frontier : frontiers_) {
    if (!SamePath(frontier->path, parent)) continue;
    auto& subdirectories = frontier->subdirectories;
    auto entry = std::find_if(subdirectories.begin(), subdirectories.end(),
                              [&](const Subdirectory& s) {
                                return subdirectories.NameOf(s) == name;
                              });
    if (entry == subdirectories.end()) break;
    walk_position_ = frontier->position;
    walk_position_.push_back(entry->index);
    walk_path_.assign(path);
    walk_read_itself_ = true;
    WalkMoved();
    return taken;
  }
  // Unknown: a new top.
  Reset();
  walk_position_.clear();
  walk_path_.assign(path);
  walk_read_itself_ = true;
  Changed();
  return taken;
}

void ReadAhead::Descend(std::string_view path, int descriptor,
                        std::uint64_t device, std::uint64_t inode,
                        const SubdirectoryList& subdirectories) {
  std::unique_lock lock(mutex_);
  // A directory read ahead is known already.
  if (!walk_read_itself_ || path != walk_path_ || subdirectories.empty())
    return;
  walk_read_itself_ = false;
  std::size_t count = subdirectories.size();
  std::unique_ptr<Frontier> frontier = TakeSpare(spare_frontiers_);
  frontier->position = walk_position_;
  frontier->path.assign(path);
  frontier->device = device;
  frontier->inode = inode;
  frontier->descriptor = descriptor;
  frontier->subdirectories = subdirectories;
  AddFrontier(std::move(frontier));
  Changed();
  std::size_t wake = WorkersToWake(count);
  lock.unlock();
  if (wake > 0) work_.notify(static_cast<int>(wake));
}

// Cancels every task and forgets every frontier entry; reads in flight end
// on their own and are dropped by their workers.
void ReadAhead::Reset() {
  for (std::size_t at = tasks_.size(); at-- > 0;)
    if (!tasks_[at]->cancelled) DropTask(at);
  for (std::size_t at = frontiers_.size(); at-- > 0;) {
    Frontier& frontier = *frontiers_[at];
    for (; frontier.next < frontier.subdirectories.size(); ++frontier.next)
      GiveUpOpened(frontier.subdirectories[frontier.next]);
    frontier.path.clear();  // matches no path of a later walk
    if (frontier.opening == 0) EraseFrontier(at);
  }
}

void ReadAhead::Stop() {
  std::unique_lock lock(mutex_);
  Reset();
  walk_waiting_ = true;
  ready_.wait(lock, [&] { return reading_ == 0; });
  walk_waiting_ = false;
  for (std::size_t at = frontiers_.size(); at-- > 0;) EraseFrontier(at);
  CloseAll(closing_.data(), closing_.size());
  closing_.clear();
  walk_read_itself_ = false;
  walk_position_.clear();
  walk_path_.clear();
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
  return std::min(4 * cores, 16u);
}

}  // namespace ferrit::platform::posix
