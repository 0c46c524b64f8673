#include "platform/posix/submission_ring.h"

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__linux__) && __has_include(<linux/io_uring.h>)
#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#define FERRIT_HAS_IO_URING 1
#else
#include <unistd.h>
#endif

namespace ferrit::platform::posix {

#if defined(FERRIT_HAS_IO_URING)

namespace {

constexpr unsigned kEntries = 2 * SubmissionRing::kBatch;
constexpr int kNoResult = INT_MIN;  // no completion seen

int Setup(unsigned entries, io_uring_params& params) {
  return static_cast<int>(syscall(__NR_io_uring_setup, entries, &params));
}

// The calling thread's ring, once set up (OfThisThread).
thread_local std::unique_ptr<SubmissionRing> this_thread_ring;

}  // namespace

SubmissionRing* SubmissionRing::OfThisThread() {
  if constexpr (!kRingsInThisBuild) return nullptr;
  thread_local bool refused = false;
  if (this_thread_ring != nullptr || refused) return this_thread_ring.get();
  std::unique_ptr<SubmissionRing> made(new SubmissionRing);
  if (!made->SetUp()) {
    // A ring takes a descriptor: when the process is short of them, one is
    // asked for again later; any other refusal is the system's answer.
    refused = errno != EMFILE && errno != ENFILE;
    return nullptr;
  }
  this_thread_ring = std::move(made);
  return this_thread_ring.get();
}

SubmissionRing* SubmissionRing::IfSetUp() { return this_thread_ring.get(); }

bool SubmissionRing::SetUp() {
  // One thread submits and reaps, and completions are run only when it
  // asks for them: the cheapest ring the kernel offers. Older kernels get
  // a plain one.
  io_uring_params params{};
  params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN |
                 IORING_SETUP_SUBMIT_ALL;
  ring_ = Setup(kEntries, params);
  if (ring_ < 0 && errno == EINVAL) {
    params = io_uring_params{};
    ring_ = Setup(kEntries, params);
  }
  if (ring_ < 0) return false;
  if ((params.features & IORING_FEAT_SINGLE_MMAP) == 0) return false;

  rings_bytes_ = std::max<std::size_t>(
      params.sq_off.array + params.sq_entries * sizeof(unsigned),
      params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
  void* rings = mmap(nullptr, rings_bytes_, PROT_READ | PROT_WRITE,
                     MAP_SHARED | MAP_POPULATE, ring_, IORING_OFF_SQ_RING);
  if (rings == MAP_FAILED) return false;
  rings_ = rings;
  entries_bytes_ = params.sq_entries * sizeof(io_uring_sqe);
  void* entries = mmap(nullptr, entries_bytes_, PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_POPULATE, ring_, IORING_OFF_SQES);
  if (entries == MAP_FAILED) return false;
  entries_ = static_cast<io_uring_sqe*>(entries);

  auto* base = static_cast<char*>(rings_);
  sq_head_ = reinterpret_cast<unsigned*>(base + params.sq_off.head);
  sq_tail_ = reinterpret_cast<unsigned*>(base + params.sq_off.tail);
  sq_mask_ = *reinterpret_cast<unsigned*>(base + params.sq_off.ring_mask);
  sq_array_ = reinterpret_cast<unsigned*>(base + params.sq_off.array);
  cq_head_ = reinterpret_cast<unsigned*>(base + params.cq_off.head);
  cq_tail_ = reinterpret_cast<unsigned*>(base + params.cq_off.tail);
  cq_mask_ = *reinterpret_cast<unsigned*>(base + params.cq_off.ring_mask);
  completions_ = reinterpret_cast<io_uring_cqe*>(base + params.cq_off.cqes);

  // Entered by its registered index, the ring needs no descriptor: the
  // process's table looks as it would without it, and a search that
  // closes all it opened leaves nothing open.
  io_uring_rsrc_update update{};
  update.offset = UINT_MAX;  // any free index
  update.data = static_cast<std::uint64_t>(ring_);
  if (syscall(__NR_io_uring_register, ring_, IORING_REGISTER_RING_FDS,
              &update, 1) != 1)
    return false;
  registered_ = update.offset;
  close(ring_);
  ring_ = -1;
  return true;
}

SubmissionRing::~SubmissionRing() {
  // The registration ends with the thread; the mappings end here.
  if (entries_ != nullptr) munmap(entries_, entries_bytes_);
  if (rings_ != nullptr) munmap(rings_, rings_bytes_);
  if (ring_ >= 0) close(ring_);
}

io_uring_sqe& SubmissionRing::Next() {
  unsigned index = (*sq_tail_ + pending_) & sq_mask_;
  io_uring_sqe& entry = entries_[index];
  std::memset(&entry, 0, sizeof entry);
  sq_array_[index] = index;
  ++pending_;
  return entry;
}

unsigned SubmissionRing::SubmitAndWait(int* result) {
  unsigned count = pending_;
  pending_ = 0;
  unsigned first = *sq_tail_;
  unsigned tail = first + count;
  __atomic_store_n(sq_tail_, tail, __ATOMIC_RELEASE);
  unsigned reaped = 0;
  while (reaped < count) {
    unsigned unsubmitted = tail - __atomic_load_n(sq_head_, __ATOMIC_ACQUIRE);
    long entered = syscall(__NR_io_uring_enter, registered_, unsubmitted,
                           count - reaped,
                           IORING_ENTER_GETEVENTS | IORING_ENTER_REGISTERED_RING,
                           nullptr, 0);
    if (entered < 0 && errno != EINTR && errno != EAGAIN && errno != EBUSY) {
      // Not to be entered again. Entries the kernel never took are taken
      // back, and their work is left to the caller.
      broken_ = true;
      unsigned taken = __atomic_load_n(sq_head_, __ATOMIC_ACQUIRE);
      __atomic_store_n(sq_tail_, taken, __ATOMIC_RELEASE);
      return taken - first;
    }
    unsigned head = *cq_head_;
    unsigned ready = __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE);
    for (; head != ready; ++head, ++reaped) {
      const io_uring_cqe& completion = completions_[head & cq_mask_];
      result[completion.user_data] = completion.res;
    }
    __atomic_store_n(cq_head_, head, __ATOMIC_RELEASE);
  }
  return count;
}

void SubmissionRing::Close(const int* descriptors, std::size_t count) {
  while (count > 0) {
    std::size_t batch = std::min(count, kBatch);
    std::size_t taken = 0;
    if (!broken_) {
      int result[kBatch];
      for (std::size_t i = 0; i < batch; ++i) {
        result[i] = kNoResult;
        io_uring_sqe& entry = Next();
        entry.opcode = IORING_OP_CLOSE;
        entry.fd = descriptors[i];
        entry.user_data = i;
      }
      taken = SubmitAndWait(result);
    }
    for (std::size_t i = taken; i < batch; ++i) close(descriptors[i]);
    descriptors += batch;
    count -= batch;
  }
}

void CloseAll(const int* descriptors, std::size_t count) {
  // A ring is worth entering only for several, and worth setting up (some
  // seven system calls, with its end) only for a batch of many: a walk
  // whose closes went to the workers reading ahead closes the last few of
  // its search one by one.
  constexpr std::size_t kWorthSettingUp = 8;
  SubmissionRing* ring = count >= kWorthSettingUp ? SubmissionRing::OfThisThread()
                         : count >= 2             ? SubmissionRing::IfSetUp()
                                                  : nullptr;
  if (ring != nullptr) {
    ring->Close(descriptors, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) close(descriptors[i]);
}

#else

SubmissionRing* SubmissionRing::OfThisThread() { return nullptr; }
SubmissionRing* SubmissionRing::IfSetUp() { return nullptr; }
SubmissionRing::~SubmissionRing() = default;
void SubmissionRing::Close(const int*, std::size_t) {}

void CloseAll(const int* descriptors, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) close(descriptors[i]);
}

#endif

}  // namespace ferrit::platform::posix
