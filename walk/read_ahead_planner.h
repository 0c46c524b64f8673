// What is read ahead of the walk, and when: decided on the walk's thread
// alone, driven by the reads that the reader hands back.
//
// The walk lists directories in depth-first pre-order. The planner keeps
// the tree of directories known ahead of it: the walk's own path (Taken),
// and below it the subdirectories started, each a PlannedDirectory. It
// starts the reads nearest in walk order first, within a budget of listings
// held or being read ahead and of the bytes they hold, so that memory stays
// flat whatever the tree's size; a directory's subdirectories become known
// when its read is handed back, and join the frontier of directories with
// subdirectories still to start.
//
// The states of a planned directory:
//
//                     Schedule            handed back, read
//     (listed only) ───────────▶  Out  ─────────────────────▶  Ready
//           │                      │ ╲                          │
//           │                      │  ╲ handed back: refused,   │
//           │                      │   ╲ no descriptor, a mount │
//           │                      │    ▼                       │
//           │         Withdraw /   │   Failed                   │
//           │         wait for it  │    │                       │
//           │                      ▼    ▼        Take           ▼
//           └──── Take: the walk reads it itself ─────────▶  Taken ──▶ Leave
//
// Every state but Taken ends when the walk passes the directory by, or
// when descriptors run short (GiveBackAhead): the directory is dropped, and
// its subtree with it. A dropped directory, and one the walk has left, is
// freed once no read of it, or opening from it, is still out; until then it
// keeps its descriptor, which those reads borrow. A Taken directory whose
// descriptor the walk gives up (CloseDirectory) keeps it the same way.
//
// When the walk ends, reads out that no reader has begun are taken back,
// and those begun are abandoned, never waited for: the reader keeps the
// directories they touch (each job and its parent) until they end.
//
// Everything the planner knows of the system comes through its reader: the
// time, whether a listing read a while ago is still what its name leads
// to, and whether a directory read is the top of a mount.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "walk/read_job.h"
#include "walk/reader.h"

namespace ferrit::walk {

// The planner's bounds, each chosen, none swept: they keep memory and
// descriptors flat whatever the tree, and each says why it is where it is.
struct PlannerBudget {
  // Directories held or being read ahead of the walk; each holds an open
  // directory. Chosen: far more than the readers have out at once, so that
  // what they read waits for the walk, and within a quarter of the
  // descriptors of a process that may hold 1,024 (DefaultWalkSettings takes
  // a quarter where it may hold fewer).
  std::size_t listings = 256;
  // Reads out at once for each reader: a few, so that the readers take
  // them in about the order they are started, nearest first. Chosen: one
  // being read, one to take next, one in hand while the walk is busy.
  std::size_t in_flight_per_reader = 3;
  // But never fewer out than this: one or two readers with only a few to
  // read run dry whenever the walk is busy for a while (with a large
  // directory, say), and then wait until it next looks. Chosen: 16 was
  // measured against 3 for one reader (the bench's two-core rows), not
  // against values between.
  std::size_t least_in_flight = 16;
  // Reads ahead stay within the subtree of the walk's directory this many
  // levels above the one it is in: the walk reaches what lies beyond only
  // after all of that. Chosen: deep enough that a directory of a few
  // subdirectories still gives the readers work, shallow enough that the
  // listings held are ones the walk reaches soon.
  std::size_t region = 4;
  // Bytes of listings held; one larger than this is still taken. Chosen:
  // the peak memory's goal (4 MiB) with room for the walk's own.
  std::size_t bytes = 1024 * 1024;
  // A listing read longer ago than this is checked, when the walk takes
  // it, to be still what its name leads to: the walk reports the tree as it
  // is when it gets there, as it would had it read the directory itself.
  // Chosen: far longer than a read ahead usually waits for the walk, far
  // shorter than anyone changes a tree on purpose while it is searched.
  Clock::duration fresh_for = std::chrono::milliseconds(2);
};

struct PlannedDirectory;

// What the planner keeps of a directory besides its read: all of it made
// new at once when the directory is planned again.
struct PlannedPlace {
  enum class State : std::uint8_t {
    Out,
    Ready,
    Failed,
    Taken
  };

  PlannedDirectory* parent_node = nullptr;  // null at the top
  std::uint32_t slot = 0;                   // among the parent's subdirectories
  std::uint32_t depth = 0;                  // 0 at the top
  State state = State::Taken;
  bool out = false;        // submitted, not yet handed back
  bool withdrawn = false;  // out, but taken back by the walk
  bool dropped = false;    // out of the tree: freed once nothing is out
  bool in_frontier = false;
  bool close_when_free = false;
  std::uint32_t next = 0;                   // the first subdirectory not started
  std::uint32_t reads_from = 0;             // reads out that open from this directory
  std::vector<PlannedDirectory*> children;  // started, by slot
};

struct PlannedDirectory : ReadJob, PlannedPlace {
  // Ready to be planned again: the read's results dropped, their room kept.
  void Reset() {
    ReadJob::Reset();
    static_cast<PlannedPlace&>(*this) = PlannedPlace();
  }
  std::size_t held_at = 0;  // its place among those the planner holds
};

class ReadAheadPlanner {
 public:
  // `plan`: the enumerations the walk makes of every directory (none:
  // only listings are read), for the readers to run ahead of it.
  ReadAheadPlanner(Reader& reader, const PlannerBudget& budget,
                   std::shared_ptr<const ReadPlan> plan = nullptr);
  // Drops everything; takes back the reads out that no reader has begun,
  // and abandons the others.
  ~ReadAheadPlanner();
  ReadAheadPlanner(const ReadAheadPlanner&) = delete;
  ReadAheadPlanner& operator=(const ReadAheadPlanner&) = delete;

  // The top of a walk, named by its text, for the walk to read itself.
  PlannedDirectory* Top(std::string_view text, platform::ListingUse use);
  // The walk has read `directory`, the one it is now in: its subdirectories
  // may be read ahead.
  void Entered(PlannedDirectory& directory);
  // The walk enters subdirectory `slot` of `parent`, the directory it is
  // in. The directory comes back Taken: read (outcome Read or Refused), or
  // still to be read by the walk (NotRead), with what to open filled in.
  PlannedDirectory* Take(PlannedDirectory& parent, std::size_t slot);
  // The walk leaves `directory`, the last it entered, for good.
  void Leave(PlannedDirectory& directory);
  // The walk gives up the descriptor of a directory of its path: closed at
  // once, or once the reads that open from it are back.
  void CloseDirectory(PlannedDirectory& directory);
  // The walk has opened a directory of its path again.
  void Reopened(PlannedDirectory& directory);
  // Descriptors ran short: every directory held or being read ahead is
  // dropped, and fewer are held from now on. False when there was none.
  bool GiveBackAhead();
  // Waits until a read out is handed back; false when none is out.
  bool WaitForARead();
  // Takes what the reader handed back, and starts more reads.
  void Poll();
  // Where a read on a reader's thread threw, the walk's own calls above
  // (Take, Poll, Entered, WaitForARead) throw it again, once.

  std::size_t ahead() const { return ahead_; }
  std::size_t out() const { return out_; }

 private:
  PlannedDirectory* NewDirectory();
  std::unique_ptr<PlannedDirectory> Release(PlannedDirectory* directory);
  void Recycle(PlannedDirectory* directory);
  void AbandonReadsOut();
  void ThrowFailure();
  void MaybeFree(PlannedDirectory* directory);
  void Drop(PlannedDirectory* directory);
  void DropChildrenBefore(PlannedDirectory& parent, std::size_t slot);
  void Completed(PlannedDirectory& directory);
  void TakeCompletions();
  void Schedule();
  void StartChild(PlannedDirectory& parent, std::size_t slot);
  void Prepare(PlannedDirectory& child, PlannedDirectory& parent, std::size_t slot);
  void AddToFrontier(PlannedDirectory* directory);
  void RemoveFromFrontier(PlannedDirectory* directory);
  bool HasRoom() const;
  std::size_t InFlight() const;  // reads out at once
  bool Startable(const PlannedDirectory& directory) const;
  bool InRegion(const PlannedDirectory& directory) const;
  PlannedDirectory* Farthest() const;
  bool MakeRoomFor(const PlannedDirectory& nearest);

  Reader& reader_;
  PlannerBudget budget_;
  std::shared_ptr<const ReadPlan> plan_;
  std::size_t descriptor_budget_;                        // directories ahead that may hold one
  std::vector<PlannedDirectory*> path_;                  // the walk's, top first
  std::vector<PlannedDirectory*> frontier_;              // nearest next subdirectory first
  std::size_t ahead_ = 0;                                // Out or Ready, not dropped
  std::size_t out_ = 0;                                  // submitted, not handed back
  std::size_t bytes_held_ = 0;                           // of Ready listings
  std::vector<std::unique_ptr<PlannedDirectory>> held_;  // every directory but spares
  std::vector<std::unique_ptr<PlannedDirectory>> spares_;
  std::exception_ptr failure_;  // a reader's, to throw on the walk's thread
  bool ending_ = false;         // the walk is over: reads not begun are taken back
};

// Whether the `s`-th subdirectory of `a` comes before the `t`-th of `b` in
// walk order (both in one planner's tree).
bool ComesBefore(const PlannedDirectory* a, std::size_t s,
                 const PlannedDirectory* b, std::size_t t);

}  // namespace ferrit::walk
