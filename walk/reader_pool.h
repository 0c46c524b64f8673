// Readers on threads of their own. The walk puts requests in one queue, and
// any idle reader takes the oldest: a job to read, which it hands back on a
// list that the walk empties at its next look, or a directory the walk is
// done with, to close. The pool knows nothing of the walk's order; the
// planner (read_ahead_planner.h) decides what is read and when.
//
// A read job's claim (ReadJob::claim), as the threads move it:
//
//     walk: Submit ──▶ Unclaimed ──popped──▶ Reading ──read ends──▶ Back ──▶ done list
//                          │                    │                    │
//                walk: Withdraw           walk: Abandon        walk: TakeDone
//                          ▼                    ▼
//                     Withdrawn             Abandoned ──read ends──▶ keep_alive let go
//                          │
//                       popped ──▶ Back
//
// Popped by a reader, or by the walk as it waits where the mode says so.
// Every move is one compare-and-swap, so the walk and a reader never both
// own a job. The walk withdraws a job to read it itself; it abandons one
// only as it ends (its match limit, say), so that a read that stalls (a
// hung network file system) never keeps the run from ending. An abandoned
// job owns, through keep_alive, what the read still touches.
//
// A close request (one of kCloseSlots, the walk's to fill):
//
//     Free ──walk: Retire──▶ Queued ──popped, by a reader or by the walk──▶ Closing ──▶ Free
//
// A slot may be in the queue more than once (the walk closed it itself,
// then filled it again): whoever moves it from Queued closes what it holds
// now, and later copies pass it over.
//
// A part of a large listing to examine (one of kDescribeSlots, the walk's
// to fill, all of them for one listing at a time):
//
//     Free ──walk: DescribeListing──▶ Queued ──popped, by a reader or by the walk──▶
//         Examining ──▶ Described ──walk, as its enumeration reaches the part──▶ Free
//
// The walk examines the first part, then writes lines while the readers
// examine the rest; its enumeration waits for each part in turn
// (WaitUntilHeld), examining the part itself while it is still Queued and,
// where threads share the cores, the last part still Queued rather than
// sleep. Every part is back before the walk lets the listing go
// (FinishDescribing). As for closes, a copy left in the queue passes over a
// slot no longer Queued.
//
// A part of a large listing the walk reads itself (one of kPartSlots, the
// walk's to fill, all of them for one listing at a time):
//
//     Free ──walk: ReadRest──▶ Queued ──popped, by a reader or by the walk──▶
//         Reading ──▶ Read ──walk, once every part is──▶ Free
//
// The walk reads the first part through the directory's own descriptor,
// then any part still Queued, then waits for the rest; a reader reads
// through a descriptor of its own, and a part it could open none for is
// read by the walk once it is back.
//
// A reader thread:
//
//                            pops a request
//     start ──▶ searching ────────────────────▶ busy
//                 │    ▲ ▲                        │
//                 │    │ └──── done with it ──────┘
//   nothing to do │    │
//                 │    │ moved back to searching: by itself, when its last
//                 ▼    │ look finds a request, or by whoever wakes it
//                asleep
//
//     searching ── the pool stops, nothing queued ──▶ stopped
//
// A reader sleeps on a mutex and condition variable of its own. A request
// put in the queue while a reader searches is left to it; otherwise the
// walk wakes one sleeper (or starts a thread), and a reader that takes a
// request and leaves more behind, with no other searching, wakes one more.
// The walk sleeps only when it waits for a job in flight, and a reader
// wakes it only then. Where the mode says so (threads share the cores), the
// walk first takes requests from the queue while it waits, as a reader
// does, until a job is back: its core would otherwise idle. Not once reads
// wait on the disk.
//
// The shared fields, in Shared, and who changes them:
//
//     queue          the walk pushes; readers pop, and the walk as it waits or abandons
//     done           readers (and the walk) push; the walk takes the list
//     states[i]      reader i; anyone moves it from asleep to searching
//     searching      how many readers search: each its own, or whoever wakes one
//     asleep         how many sleep: each its own, or whoever wakes one
//     walk_waits     the walk, while it sleeps in WaitForDone
//     disk_waits     readers set it once a read has waited on the disk
//     stopping       the walk, once, as the pool goes
//     abandoned      reads abandoned and not ended: the walk adds, readers take away
//     closes[i]      the walk fills a Free slot; claims as drawn above
//     describes[i]   the walk fills them; claims as drawn above
//     parts[i]       the walk fills them; claims as drawn above
//
// The mode decides, for the whole run, whether readers close what the walk
// is done with: only where a core is spare (every thread has one of its
// own, and one is left over). Where threads share cores, a reader has no
// time to spare for closing, and the walk helps the readers as it waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "walk/reader.h"

namespace ferrit::walk {

struct PoolMode {
  unsigned threads = 0;           // readers while reads come from memory
  unsigned threads_for_disk = 0;  // once a read has waited on the disk
  bool spare_core = false;        // every thread has a core of its own, and one is left over
  bool walk_helps = false;        // the walk takes queued requests while it waits
  // For the parts of one large listing, which the walk waits for (0: as
  // many as `threads`).
  unsigned threads_for_parts = 0;
};

// How a reader reads a job ahead of the walk (tests give their own); what
// it throws reaches the walk with the job.
using ReadFunction = std::function<void(ReadJob&, platform::ReadBuffer&)>;

class ReaderPool final : public SystemReader, private RestReader, private platform::HeldWait {
 public:
  // Threads start as the requests waiting outnumber the readers awake, up
  // to the mode's; `room`: the most requests queued at once, beyond which
  // the walk reads or closes itself.
  ReaderPool(const PoolMode& mode, std::size_t room, ReadFunction read = ReadAhead);
  // Every job submitted must have been taken back or abandoned. Waits for
  // no read: a thread in an abandoned one is left to end on its own.
  ~ReaderPool() override;
  ReaderPool(const ReaderPool&) = delete;
  ReaderPool& operator=(const ReaderPool&) = delete;

  void Submit(ReadJob& job) override;
  bool Withdraw(ReadJob& job) override;
  bool Abandon(ReadJob& job, std::shared_ptr<void> keep) override;
  void ReadNow(ReadJob& job) override;
  ReadJob* TakeDone() override;
  void WaitForDone() override;
  bool ReadsAhead() const override { return most_threads_ > 0; }
  unsigned Readers() const override;
  void Retire(platform::Directory& directory) override;
  void CloseRetired(bool short_of_descriptors) override;
  void DescribeListing(ReadJob& job) override;
  void FinishDescribing() override;

  // Threads started so far.
  std::size_t threads() const { return threads_.size(); }
  // Reads abandoned that have not ended: until then, what they touch is
  // kept, their descriptors open.
  std::size_t abandoned() const;

  struct Shared;  // the threads' and the walk's: reader_pool.cpp

 private:
  bool StartThread() { return StartThread(Readers()); }
  bool StartThread(unsigned most);
  unsigned PartReaders() const;
  void TakeBackQueued();
  void StartReadersFor(std::size_t requests);
  void WaitForParts();  // FinishDescribing's wait, which throws nothing
  void WaitForWalkRequest(const PoolRequest& request, std::uint8_t finished);
  void ReadRest(const platform::Directory& directory, const platform::ListingRest& rest,
                platform::Listing& listing) override;
  std::size_t WaitUntilHeld(std::size_t index) override;

  std::shared_ptr<Shared> shared_;
  // The walk's alone.
  unsigned most_threads_;
  unsigned most_for_disk_;
  unsigned most_for_parts_;
  const std::size_t close_slots_;  // close requests out at once, at most
  bool readers_close_;             // the mode's, until descriptors run short
  const bool spare_core_;
  const bool walk_helps_;  // the walk takes requests while it waits
  std::size_t next_close_ = 0;
  // The listing whose parts are out, until the walk has taken every one.
  ReadJob* describing_ = nullptr;
  std::size_t describe_parts_ = 0;
  std::size_t next_described_ = 0;  // the first part not taken back yet
  std::exception_ptr describe_failure_;
  std::vector<std::thread> threads_;
  platform::ReadBuffer walk_buffer_;  // for ReadNow
};

}  // namespace ferrit::walk
