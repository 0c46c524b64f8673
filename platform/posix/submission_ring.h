// Several system calls for the price of one: a thread's own io_uring, used
// to close directories in batches. A walk makes three calls a directory
// (open, read, close), and where a call costs more than what it does (a
// virtual machine, page-table isolation) that price is much of a
// directory's time; a batch of closes pays it once.
//
// Where the system offers no ring (an old kernel, io_uring disabled, a
// filter that refuses it), or the ring cannot be entered without holding a
// descriptor of its own, each operation is its own call, as before.
#pragma once

#include <cstddef>
#include <cstdint>

struct io_uring_sqe;
struct io_uring_cqe;

namespace ferrit::platform::posix {

// ThreadSanitizer follows descriptors through the calls that open and close
// them and sees none that a ring makes: a number closed in a ring and
// reused by another thread looks to it like a race. A build for it makes
// every call its own, so that it checks how descriptors pass between
// threads.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kRingsInThisBuild = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kRingsInThisBuild = false;
#else
inline constexpr bool kRingsInThisBuild = true;
#endif
#else
inline constexpr bool kRingsInThisBuild = true;
#endif

class SubmissionRing {
 public:
  // Operations in one batch, at most.
  static constexpr std::size_t kBatch = 32;

  // The calling thread's ring, set up at the first call; null when the
  // system offers none, or the build uses none, or (until a later call)
  // while the process is short of descriptors. It lives as long as the
  // thread.
  static SubmissionRing* OfThisThread();
  // The calling thread's ring if it has one already, or null.
  static SubmissionRing* IfSetUp();

  SubmissionRing(const SubmissionRing&) = delete;
  SubmissionRing& operator=(const SubmissionRing&) = delete;
  ~SubmissionRing();

  // Closes `count` descriptors, as close() would, kBatch to a call.
  void Close(const int* descriptors, std::size_t count);

 private:
  SubmissionRing() = default;
  bool SetUp();
  // The next free submission entry, cleared.
  ::io_uring_sqe& Next();
  // Submits the entries taken since the last call and waits for all of
  // them, handing each result to `result[user_data]`. Returns how many of
  // them the kernel took, in order: all but after a failure.
  unsigned SubmitAndWait(int* result);

  int ring_ = -1;           // the ring's descriptor, closed once registered
  unsigned registered_ = 0;  // its index among the thread's registered rings
  void* rings_ = nullptr;   // submission and completion rings, one mapping
  std::size_t rings_bytes_ = 0;
  ::io_uring_sqe* entries_ = nullptr;
  std::size_t entries_bytes_ = 0;
  unsigned* sq_head_ = nullptr;
  unsigned* sq_tail_ = nullptr;
  unsigned sq_mask_ = 0;
  unsigned* sq_array_ = nullptr;
  unsigned* cq_head_ = nullptr;
  unsigned* cq_tail_ = nullptr;
  unsigned cq_mask_ = 0;
  ::io_uring_cqe* completions_ = nullptr;
  unsigned pending_ = 0;  // entries taken, not yet submitted
  bool broken_ = false;   // entering failed: every call is its own
};

// Closes `count` descriptors: in one batch where this thread's ring allows,
// each with close() otherwise.
void CloseAll(const int* descriptors, std::size_t count);

}  // namespace ferrit::platform::posix
