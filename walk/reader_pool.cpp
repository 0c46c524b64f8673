#include "walk/reader_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "walk/job_queue.h"

namespace ferrit::walk {
namespace {

// Reads between a reader's looks at its count of blocks read from the disk:
// a chosen bound, the look being a system call of its own, and one read
// that waits on the disk seldom comes alone.
constexpr unsigned kReadsPerLook = 8;

// Close requests the walk may have out at once. A chosen bound: each holds
// a descriptor, within the room RunReaders reserves beyond the walk's
// budgets, and the readers, between reads, keep far fewer out than this;
// where the process may hold few descriptors, fewer (DescriptorLimit / 16).
constexpr std::size_t kCloseSlots = 32;

// A read job's claim.
constexpr std::uint8_t kUnclaimed = 0;
constexpr std::uint8_t kReading = 1;
constexpr std::uint8_t kWithdrawn = 2;
constexpr std::uint8_t kAbandoned = 3;
constexpr std::uint8_t kBack = 4;
// A close request's, and a part's.
constexpr std::uint8_t kFree = 0;
constexpr std::uint8_t kQueued = 1;
constexpr std::uint8_t kClosing = 2;
constexpr std::uint8_t kExamining = 2;
constexpr std::uint8_t kDescribed = 3;
constexpr std::uint8_t kReadingPart = 2;
constexpr std::uint8_t kPartRead = 3;

// A listing the walk read itself is shared out only from this many entries
// on, in parts of at least kLeastPartEntries, at most kDescribeSlots of
// them. Chosen bounds: below a few thousand entries, waking readers costs
// about what examining the entries does; the parts are many enough that
// readers that wake late still find some left. Where the lines show the
// version column, each file is opened and read, as costly as examining
// many entries: then a listing is shared from kLeastEntriesToShareVersions
// entries on (read_job.h), in parts of at least kLeastPartFiles.
constexpr std::size_t kLeastEntriesToShare = 4096;
constexpr std::size_t kLeastPartEntries = 1024;
constexpr std::size_t kLeastPartFiles = 64;
constexpr std::size_t kDescribeSlots = 32;
// What a large listing's first block left is read in parts of at least
// kLeastPartListed entries, at most kPartSlots of them. Chosen bounds: a
// part costs an open, a seek and a close, and a reader woken for it; below
// a few thousand entries (a millisecond of the system's reading) that is
// most of what the part would save.
constexpr std::size_t kLeastPartListed = 4096;
constexpr std::size_t kPartSlots = 16;
// A reader's state.
constexpr std::uint32_t kSearching = 0;
constexpr std::uint32_t kBusy = 1;
constexpr std::uint32_t kAsleep = 2;

struct CloseRequest : PoolRequest {
  CloseRequest() : PoolRequest(Kind::Close) {}
  platform::Directory directory;
};

// A part of a listing to examine: its entries [first, last). The job is the
// walk's and outlives the part, as the walk waits for every part it queued.
struct DescribeRequest : PoolRequest {
  DescribeRequest() : PoolRequest(Kind::Describe) {}
  ReadJob* job = nullptr;
  std::size_t first = 0;
  std::size_t last = 0;
  bool details = true;  // false: held already, the version column alone
  HeldVersions versions;
  std::exception_ptr failure;
};

// A part of a listing the walk reads, and what reading it found. The
// directory and the rest are the walk's, and outlive the part: the walk
// waits for every part it queued.
struct PartRequest : PoolRequest {
  PartRequest() : PoolRequest(Kind::ReadPart) {}
  const platform::Directory* directory = nullptr;
  const platform::ListingRest* rest = nullptr;
  std::size_t part = 0;
  std::size_t parts = 0;
  platform::Listing listing;
  bool read = false;  // false: no descriptor of its own, left to the walk
  std::exception_ptr failure;
};

struct alignas(64) ReaderState {
  std::atomic<std::uint32_t> state{kSearching};
  // Sleep and wake-up only: the state itself is changed without them.
  // (std::atomic's own wait and notify lose wake-ups with the Windows
  // tool chain's library, GCC 12 for mingw-w64, under Wine.)
  std::mutex mutex;
  std::condition_variable awake;
};

// The reader has been moved from asleep: the lock makes sure that it either
// saw the move before it slept or is asleep now, to be woken.
void Wake(ReaderState& reader) {
  { std::lock_guard lock(reader.mutex); }
  reader.awake.notify_one();
}

struct DiskWatch {
  unsigned reads;        // since the last look
  std::uint64_t blocks;  // read from the disk, at the last look
};

}  // namespace

struct ReaderPool::Shared {
  Shared(const PoolMode& mode, std::size_t room, ReadFunction read_ahead)
      : queue(room),
        read(std::move(read_ahead)),
        state_count(std::max({mode.threads, mode.threads_for_disk, mode.threads_for_parts})),
        states(std::make_unique<ReaderState[]>(state_count)) {}

  void Work(ReaderState& self);
  void Run(PoolRequest& request, platform::ReadBuffer& buffer, DiskWatch& watch);
  void Read(ReadJob& job, platform::ReadBuffer& buffer, DiskWatch& watch);
  void Close(CloseRequest& request);
  void Describe(DescribeRequest& part);
  void ReadPart(PartRequest& part, platform::ReadBuffer& buffer, bool own_descriptor);
  void Finished(PoolRequest& request, std::uint8_t finished);
  void HandBack(ReadJob& job);
  void WakeIfNoneSearches();

  JobQueue<PoolRequest> queue;
  const ReadFunction read;
  const std::size_t state_count;  // one for each thread that may start
  std::unique_ptr<ReaderState[]> states;
  CloseRequest closes[kCloseSlots];
  DescribeRequest describes[kDescribeSlots];
  PartRequest parts[kPartSlots];
  std::atomic<ReadJob*> done{nullptr};
  std::atomic<std::uint32_t> searching{0};
  std::atomic<std::uint32_t> asleep{0};
  std::atomic<std::uint32_t> abandoned{0};
  std::atomic<bool> walk_waits{false};
  std::atomic<bool> disk_waits{false};
  std::atomic<bool> stopping{false};
  std::mutex walk_mutex;
  std::condition_variable walk_awake;
  // The walk's, for the requests it takes while it waits; made on its
  // thread, with the pool.
  DiskWatch walk_watch{0, platform::BlocksReadByThisThread()};
};

void ReaderPool::Shared::Run(PoolRequest& request, platform::ReadBuffer& buffer,
                             DiskWatch& watch) {
  if (request.kind == PoolRequest::Kind::Close)
    Close(static_cast<CloseRequest&>(request));
  else if (request.kind == PoolRequest::Kind::Describe)
    Describe(static_cast<DescribeRequest&>(request));
  else if (request.kind == PoolRequest::Kind::ReadPart)
    ReadPart(static_cast<PartRequest&>(request), buffer, false);
  else
    Read(static_cast<ReadJob&>(request), buffer, watch);
}

// Until a read has waited on the disk, a reader looks at its count of
// blocks read after every few reads: any growth since its last look.
void ReaderPool::Shared::Read(ReadJob& job, platform::ReadBuffer& buffer, DiskWatch& watch) {
  std::uint8_t claim = kUnclaimed;
  if (!job.claim.compare_exchange_strong(claim, kReading, std::memory_order_acq_rel)) {
    // Withdrawn: passed over.
    job.claim.store(kBack, std::memory_order_relaxed);
    HandBack(job);
    return;
  }
  try {
    read(job, buffer);
  } catch (...) {
    KeepFailure(job);
  }
  if (!disk_waits.load(std::memory_order_relaxed) && ++watch.reads >= kReadsPerLook) {
    watch.reads = 0;
    std::uint64_t blocks = platform::BlocksReadByThisThread();
    if (blocks != watch.blocks) disk_waits.store(true, std::memory_order_relaxed);
    watch.blocks = blocks;
  }
  claim = kReading;
  if (job.claim.compare_exchange_strong(claim, kBack, std::memory_order_acq_rel)) {
    HandBack(job);
    return;
  }
  // Abandoned: the walk has gone on without it. What the read touched is
  // let go here, the job itself perhaps with it, before the count says so.
  { std::shared_ptr<void> keep = std::move(job.keep_alive); }
  abandoned.fetch_sub(1, std::memory_order_release);
}

// Whoever moves the request from Queued closes it.
void ReaderPool::Shared::Close(CloseRequest& request) {
  std::uint8_t claim = kQueued;
  if (!request.claim.compare_exchange_strong(claim, kClosing, std::memory_order_acquire))
    return;
  request.directory.Close();
  request.claim.store(kFree, std::memory_order_release);
}

// Whoever moves the part from Queued examines it; the walk, which waits for
// it, is woken when it sleeps.
void ReaderPool::Shared::Describe(DescribeRequest& part) {
  std::uint8_t claim = kQueued;
  if (!part.claim.compare_exchange_strong(claim, kExamining, std::memory_order_acquire))
    return;
  try {
    DescribeEntries(*part.job, part.first, part.last, part.versions, part.details);
  } catch (...) {
    part.failure = std::current_exception();
  }
  Finished(part, kDescribed);
}

// Whoever moves the part from Queued reads it: a reader through a
// descriptor of its own, the walk through the directory's.
void ReaderPool::Shared::ReadPart(PartRequest& part, platform::ReadBuffer& buffer,
                                  bool own_descriptor) {
  std::uint8_t claim = kQueued;
  if (!part.claim.compare_exchange_strong(claim, kReadingPart, std::memory_order_acquire))
    return;
  try {
    part.read = platform::ReadListingPart(*part.directory, *part.rest, part.part, part.parts,
                                          own_descriptor, part.listing, buffer);
  } catch (...) {
    part.failure = std::current_exception();
  }
  Finished(part, kPartRead);
}

// A request of the walk's, which waits for it, is done: the walk is woken
// when it sleeps.
void ReaderPool::Shared::Finished(PoolRequest& request, std::uint8_t finished) {
  request.claim.store(finished, std::memory_order_seq_cst);
  if (walk_waits.load(std::memory_order_seq_cst)) {
    { std::lock_guard lock(walk_mutex); }
    walk_awake.notify_one();
  }
}

void ReaderPool::Shared::HandBack(ReadJob& job) {
  ReadJob* head = done.load(std::memory_order_relaxed);
  do {
    job.next_done = head;
  } while (!done.compare_exchange_weak(head, &job, std::memory_order_seq_cst,
                                       std::memory_order_relaxed));
  // The job is the walk's from here on; only a walk asleep is woken.
  if (walk_waits.load(std::memory_order_seq_cst)) {
    { std::lock_guard lock(walk_mutex); }
    walk_awake.notify_one();
  }
}

// A request waits: one more reader is woken (or started, by the walk),
// unless one is awake to take it. Any thread may call it; a sleeper is
// woken by whoever first moves it from asleep to searching.
void ReaderPool::Shared::WakeIfNoneSearches() {
  if (searching.load(std::memory_order_seq_cst) > 0) return;
  if (asleep.load(std::memory_order_seq_cst) == 0) return;
  for (std::size_t at = 0; at < state_count; ++at) {
    // Threads not yet started are searching, and so passed over.
    std::uint32_t was = kAsleep;
    if (states[at].state.compare_exchange_strong(was, kSearching,
                                                 std::memory_order_seq_cst)) {
      asleep.fetch_sub(1, std::memory_order_seq_cst);
      searching.fetch_add(1, std::memory_order_seq_cst);
      Wake(states[at]);
      return;
    }
  }
}

void ReaderPool::Shared::Work(ReaderState& self) {
  platform::ReadBuffer buffer;
  DiskWatch watch{0, platform::BlocksReadByThisThread()};
  for (;;) {
    if (PoolRequest* request = queue.TryPop()) {
      self.state.store(kBusy, std::memory_order_relaxed);
      searching.fetch_sub(1, std::memory_order_seq_cst);
      // More behind it, and no other reader to take it: one more.
      if (queue.MayHoldJobs()) WakeIfNoneSearches();
      Run(*request, buffer, watch);
      self.state.store(kSearching, std::memory_order_relaxed);
      searching.fetch_add(1, std::memory_order_seq_cst);
      continue;
    }
    if (stopping.load(std::memory_order_acquire)) return;
    // Asleep first, then no longer searching, then a last look: a request
    // queued before the look is seen by it; one queued after finds no
    // reader searching, and this one asleep.
    self.state.store(kAsleep, std::memory_order_seq_cst);
    asleep.fetch_add(1, std::memory_order_seq_cst);
    searching.fetch_sub(1, std::memory_order_seq_cst);
    if (queue.MayHoldJobs() || stopping.load(std::memory_order_seq_cst)) {
      std::uint32_t was = kAsleep;
      if (self.state.compare_exchange_strong(was, kSearching, std::memory_order_seq_cst)) {
        asleep.fetch_sub(1, std::memory_order_seq_cst);
        searching.fetch_add(1, std::memory_order_seq_cst);
      }
      continue;  // else a waker moved it, and counted it, already
    }
    std::unique_lock lock(self.mutex);
    self.awake.wait(lock, [&self] {
      return self.state.load(std::memory_order_seq_cst) != kAsleep;
    });
  }
}

ReaderPool::ReaderPool(const PoolMode& mode, std::size_t room, ReadFunction read)
    : shared_(std::make_shared<Shared>(mode, room, std::move(read))),
      most_threads_(mode.threads),
      most_for_disk_(std::max(mode.threads, mode.threads_for_disk)),
      most_for_parts_(std::max(mode.threads, mode.threads_for_parts)),
      close_slots_(std::min(kCloseSlots, platform::DescriptorLimit() / 16)),
      readers_close_(mode.spare_core && close_slots_ > 0),
      spare_core_(mode.spare_core),
      walk_helps_(mode.walk_helps) {
  threads_.reserve(shared_->state_count);
}

// Waits for the closes in progress, never for a read: a thread still in an
// abandoned one (shared ownership keeps what it touches) is left to end on
// its own, while the process ends.
ReaderPool::~ReaderPool() {
  WaitForParts();
  CloseRetired(false);
  Shared& shared = *shared_;
  shared.stopping.store(true, std::memory_order_seq_cst);
  for (std::size_t at = 0; at < threads_.size(); ++at) {
    shared.states[at].state.store(kSearching, std::memory_order_seq_cst);
    Wake(shared.states[at]);
  }
  bool stalled = shared.abandoned.load(std::memory_order_acquire) > 0;
  for (std::thread& thread : threads_) {
    if (stalled)
      thread.detach();
    else
      thread.join();
  }
}

std::size_t ReaderPool::abandoned() const {
  return shared_->abandoned.load(std::memory_order_acquire);
}

unsigned ReaderPool::Readers() const {
  return shared_->disk_waits.load(std::memory_order_relaxed) ? most_for_disk_ : most_threads_;
}

unsigned ReaderPool::PartReaders() const { return std::max(Readers(), most_for_parts_); }

bool ReaderPool::StartThread(unsigned most) {
  if (threads_.size() >= most) return false;
  Shared& shared = *shared_;
  ReaderState& state = shared.states[threads_.size()];
  shared.searching.fetch_add(1, std::memory_order_seq_cst);
  try {
    threads_.emplace_back([kept = shared_, &state] { kept->Work(state); });
    return true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  shared.searching.fetch_sub(1, std::memory_order_seq_cst);
  // The system gives no more: those running read for the walk.
  most_threads_ = std::min(most_threads_, static_cast<unsigned>(threads_.size()));
  most_for_disk_ = static_cast<unsigned>(threads_.size());
  most_for_parts_ = most_for_disk_;
  return false;
}

void ReaderPool::Submit(ReadJob& job) {
  Shared& shared = *shared_;
  job.claim.store(kUnclaimed, std::memory_order_relaxed);
  job.next_done = nullptr;
  // No thread at all, or more out than the room asked for: read here
  // rather than lose it.
  if ((threads_.empty() && !StartThread()) || !shared.queue.Push(&job)) {
    job.claim.store(kBack, std::memory_order_relaxed);
    ReadAheadKeepingFailure(job, walk_buffer_);
    shared.HandBack(job);
    return;
  }
  // Every reader busy: one more, where there may be.
  if (shared.searching.load(std::memory_order_seq_cst) == 0 &&
      shared.asleep.load(std::memory_order_seq_cst) == 0) {
    StartThread();
    return;
  }
  shared.WakeIfNoneSearches();
}

bool ReaderPool::Withdraw(ReadJob& job) {
  std::uint8_t claim = kUnclaimed;
  return job.claim.compare_exchange_strong(claim, kWithdrawn, std::memory_order_acq_rel);
}

bool ReaderPool::Abandon(ReadJob& job, std::shared_ptr<void> keep) {
  Shared& shared = *shared_;
  job.keep_alive = std::move(keep);
  shared.abandoned.fetch_add(1, std::memory_order_relaxed);
  std::uint8_t claim = kReading;
  if (job.claim.compare_exchange_strong(claim, kAbandoned, std::memory_order_acq_rel))
    return true;
  shared.abandoned.fetch_sub(1, std::memory_order_relaxed);
  job.keep_alive.reset();
  // Withdrawn and still queued (every reader may be in a read that
  // stalls), or read and on its way back: either comes back now.
  TakeBackQueued();
  return false;
}

// The walk takes what no reader has taken yet: read jobs go back as they
// are, unread, and directories waiting to close close here.
void ReaderPool::TakeBackQueued() {
  Shared& shared = *shared_;
  while (PoolRequest* request = shared.queue.TryPop()) {
    if (request->kind == PoolRequest::Kind::Close) {
      shared.Close(static_cast<CloseRequest&>(*request));
      continue;
    }
    // A part of a listing the walk is done with: passed over.
    if (request->kind == PoolRequest::Kind::Describe ||
        request->kind == PoolRequest::Kind::ReadPart)
      continue;
    auto& job = static_cast<ReadJob&>(*request);
    job.claim.store(kBack, std::memory_order_relaxed);
    shared.HandBack(job);
  }
}

void ReaderPool::ReadNow(ReadJob& job) {
  RunReadJob(job, walk_buffer_, ReadFor::Walk, this);
}

ReadJob* ReaderPool::TakeDone() {
  Shared& shared = *shared_;
  if (shared.done.load(std::memory_order_relaxed) == nullptr) return nullptr;
  return shared.done.exchange(nullptr, std::memory_order_acquire);
}

// Where threads share the cores, the walk's own would be left idle while
// it waits on a read in progress: where the mode says so, it takes
// requests no reader has taken yet, as a reader would, until a job is back
// (its own, at the latest).
// Not once reads wait on the disk: one the walk took could keep it waiting
// there long after the job it waits for is back.
void ReaderPool::WaitForDone() {
  Shared& shared = *shared_;
  while (walk_helps_ && !shared.disk_waits.load(std::memory_order_relaxed) &&
         shared.done.load(std::memory_order_acquire) == nullptr) {
    PoolRequest* request = shared.queue.TryPop();
    if (request == nullptr) break;
    shared.Run(*request, walk_buffer_, shared.walk_watch);
  }
  if (shared.done.load(std::memory_order_acquire) != nullptr) return;
  std::unique_lock lock(shared.walk_mutex);
  shared.walk_waits.store(true, std::memory_order_seq_cst);
  // A job handed back before the flag was up is on the list; one after it
  // finds the flag, and waits for the lock until the walk sleeps.
  shared.walk_awake.wait(lock, [&shared] {
    return shared.done.load(std::memory_order_seq_cst) != nullptr;
  });
  shared.walk_waits.store(false, std::memory_order_relaxed);
}

// A reader closes it between its reads, where a core is spare; otherwise,
// or when the readers are behind, the walk closes it now.
void ReaderPool::Retire(platform::Directory& directory) {
  if (!directory.is_open()) return;
  Shared& shared = *shared_;
  if (readers_close_ && !threads_.empty()) {
    CloseRequest& request = shared.closes[next_close_];
    if (request.claim.load(std::memory_order_acquire) == kFree) {
      request.directory = std::move(directory);
      request.claim.store(kQueued, std::memory_order_release);
      next_close_ = (next_close_ + 1) % close_slots_;
      if (shared.queue.Push(&request))
        shared.WakeIfNoneSearches();
      else
        shared.Close(request);  // a reader may be closing it already
      return;
    }
  }
  directory.Close();
}

// Short of descriptors once, the walk closes its own from then on.
void ReaderPool::CloseRetired(bool short_of_descriptors) {
  if (short_of_descriptors) readers_close_ = false;
  Shared& shared = *shared_;
  for (std::size_t at = 0; at < close_slots_; ++at) {
    CloseRequest& request = shared.closes[at];
    shared.Close(request);
    while (request.claim.load(std::memory_order_acquire) == kClosing)
      platform::PauseWhileWatching();
  }
}

// A large listing read ahead is first read to its end, in parts. The
// listing is then cut into parts for the readers; the walk examines the
// first itself, and returns: it hands the entries out as their parts are
// done (WaitUntilHeld), examining a part itself where no reader has taken
// it yet. A listing read ahead holds its details already, and perhaps its
// version column; one the walk read itself holds neither.
void ReaderPool::DescribeListing(ReadJob& job) {
  FinishDescribing();
  if (job.outcome == ReadOutcome::Read && job.rest.entries > 0) ReadRestOfJob(job, *this);
  if (job.plan == nullptr || job.outcome != ReadOutcome::Read) return;
  const bool versions = job.plan->version_column && !job.versions_held;
  const bool details = platform::HeldEntryCount(job.listing) == 0;
  std::size_t count = details ? job.listing.size() : platform::HeldEntryCount(job.listing);
  if (versions ? count < kLeastEntriesToShareVersions : !details || count < kLeastEntriesToShare)
    return;
  if (details && !platform::PrepareHeldDetails(job.plan->enumerations, job.listing)) return;
  Shared& shared = *shared_;
  std::size_t parts = std::min(kDescribeSlots, count / (versions ? kLeastPartFiles : kLeastPartEntries));
  std::size_t per_part = (count + parts - 1) / parts;
  for (std::size_t at = 0; at < parts; ++at) {
    DescribeRequest& part = shared.describes[at];
    part.job = &job;
    part.first = at * per_part;
    part.last = std::min(count, part.first + per_part);
    part.details = details;
    part.versions.clear();
    part.failure = nullptr;
    part.claim.store(kQueued, std::memory_order_release);
    // The first part is the walk's; one the queue has no room for too.
    if (at > 0) shared.queue.Push(&part);
  }
  StartReadersFor(parts - 1);
  describing_ = &job;
  describe_parts_ = parts;
  next_described_ = 0;
  job.versions_held = job.plan->version_column;
  job.listing.ExpectHeld(this, 0);
  job.listing.AwaitHeld(0);
}

std::size_t ReaderPool::WaitUntilHeld(std::size_t index) {
  Shared& shared = *shared_;
  ReadJob& job = *describing_;
  while (next_described_ < describe_parts_) {
    DescribeRequest& part = shared.describes[next_described_];
    if (index < part.first) return part.first;
    shared.Describe(part);  // where no reader has taken it
    // A reader examines it. Where threads share the cores, the walk
    // examines the last part no reader has taken rather than wait, as the
    // readers take the first: its core would otherwise idle. Where a core
    // is spare, it writes what it has sooner by waiting.
    for (std::size_t last = describe_parts_ - 1;
         !spare_core_ && last > next_described_ &&
         part.claim.load(std::memory_order_acquire) != kDescribed;
         --last)
      shared.Describe(shared.describes[last]);
    WaitForWalkRequest(part, kDescribed);
    job.versions.Append(part.versions);
    if (part.failure && !describe_failure_) describe_failure_ = part.failure;
    part.failure = nullptr;
    part.versions.clear();
    part.job = nullptr;
    part.claim.store(kFree, std::memory_order_release);
    ++next_described_;
  }
  describing_ = nullptr;
  return SIZE_MAX;
}

// Every part is waited for, whether the walk handed out its entries or not
// (a match limit ended the search, say): the parts write to the listing.
// What a part threw is thrown now, once the listing is the walk's alone;
// its entries the walk examined itself as it handed them out.
void ReaderPool::FinishDescribing() {
  WaitForParts();
  if (std::exception_ptr failure = std::exchange(describe_failure_, nullptr))
    std::rethrow_exception(failure);
}

void ReaderPool::WaitForParts() {
  if (describing_ == nullptr) return;
  ReadJob& job = *describing_;
  WaitUntilHeld(SIZE_MAX - 1);
  job.listing.ExpectHeld(nullptr, 0);
}

// Readers for requests the walk queued for itself: started up to the most
// there may be, or woken.
void ReaderPool::StartReadersFor(std::size_t requests) {
  unsigned most = PartReaders();
  while (threads_.size() < std::min<std::size_t>(requests, most) && StartThread(most)) {
  }
  shared_->WakeIfNoneSearches();
}

void ReaderPool::WaitForWalkRequest(const PoolRequest& request, std::uint8_t finished) {
  Shared& shared = *shared_;
  if (request.claim.load(std::memory_order_seq_cst) == finished) return;
  std::unique_lock lock(shared.walk_mutex);
  shared.walk_waits.store(true, std::memory_order_seq_cst);
  shared.walk_awake.wait(lock, [&request, finished] {
    return request.claim.load(std::memory_order_seq_cst) == finished;
  });
  shared.walk_waits.store(false, std::memory_order_relaxed);
}

// The rest is cut into parts for the readers, as many as there are readers
// to take them, and the walk's own. A part a reader found no descriptor
// for is read by the walk once the others are back.
void ReaderPool::ReadRest(const platform::Directory& directory, const platform::ListingRest& rest,
                          platform::Listing& listing) {
  Shared& shared = *shared_;
  std::size_t parts = std::clamp<std::size_t>(rest.entries / kLeastPartListed, 1,
                                              std::min<std::size_t>(kPartSlots, PartReaders() + 1));
  for (std::size_t at = 0; at < parts; ++at) {
    PartRequest& part = shared.parts[at];
    part.directory = &directory;
    part.rest = &rest;
    part.part = at;
    part.parts = parts;
    part.read = false;
    part.failure = nullptr;
    part.claim.store(kQueued, std::memory_order_release);
    // The first part is the walk's; one the queue has no room for too.
    if (at > 0) shared.queue.Push(&part);
  }
  if (parts > 1) StartReadersFor(parts - 1);
  for (std::size_t at = 0; at < parts; ++at)
    shared.ReadPart(shared.parts[at], walk_buffer_, true);
  platform::Listing* read[kPartSlots] = {};
  std::exception_ptr failure;
  for (std::size_t at = 0; at < parts; ++at) {
    PartRequest& part = shared.parts[at];
    WaitForWalkRequest(part, kPartRead);
    // No reader found a descriptor for it: the walk reads it through the
    // directory's own. Its claim stays Read, so that a copy of the request
    // still in the queue from an earlier listing passes it over.
    if (!part.read && !part.failure) {
      try {
        platform::ReadListingPart(directory, rest, at, parts, true, part.listing, walk_buffer_);
      } catch (...) {
        part.failure = std::current_exception();
      }
    }
    if (part.failure && !failure) failure = part.failure;
    read[at] = &part.listing;
  }
  try {
    if (!failure) platform::JoinListingParts(listing, read, parts);
  } catch (...) {
    failure = std::current_exception();
  }
  for (std::size_t at = 0; at < parts; ++at) {
    PartRequest& part = shared.parts[at];
    part.listing.Clear(0, 0);
    part.failure = nullptr;
    part.directory = nullptr;
    part.rest = nullptr;
    part.claim.store(kFree, std::memory_order_release);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ferrit::walk
