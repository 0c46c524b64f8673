#include "walk/read_ahead_workers.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "walk/tree_walk.h"

namespace ferrit::walk {
namespace {

// The most FERRIT_READ_AHEAD_WORKERS may ask for: a chosen bound, far
// beyond any gain, that keeps a mistyped count from starting thousands.
constexpr unsigned kMostRequested = 64;

// The reader pool's room: more than the planner ever has out, with every
// close request besides (a chosen bound, far above both).
constexpr std::size_t kPoolRoom = 1024;

// Descriptors beyond a walk's budgets: directories retired for the readers
// to close (32 at most), and dropped ones that reads out still open from.
// Chosen to hold both with room to spare.
constexpr std::size_t kClosingOrLentOut = 64;

bool RequestedWorkers(unsigned& count) {
  char text[32];
  std::size_t length =
      platform::GetEnvironmentValue("FERRIT_READ_AHEAD_WORKERS", text, sizeof text);
  if (length == 0 || length >= sizeof text) return false;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0') return false;
  count = static_cast<unsigned>(std::min<unsigned long>(value, kMostRequested));
  return true;
}

}  // namespace

// The rule, and the one place that counts cores: one thread for each core
// the process may run on besides the walk's own, and at most 8; so none on
// one core, where a thread beside the walk could only take turns with it.
// The cap is a chosen bound: beyond about 8, threads reading from memory
// only take turns at the kernel's lock on the process's table of
// descriptors, which every open and close takes. But a thread whose read
// waits on the disk uses no core meanwhile, and the disk serves more reads
// at once the more it is given: once a read has waited on it, up to twice
// as many, at most 16 (chosen too: more cost more of the kernel's time than
// they gain). The parts of one large listing, which the walk waits for,
// each examine many entries through a descriptor of their own: for them,
// one thread for each core besides the walk's, at most 16 (a chosen bound,
// the most parts of a listing read at once). A core is spare where one is left over besides every
// reader's and the walk's: only then do readers close what the walk is done
// with, and where none is, the walk takes queued requests while it waits
// (its core would idle) unless a match limit may end the search: a read the
// walk took that stalls (a hung network file system) would then hold the
// run, where a reader's is abandoned. Threads start only as jobs wait for
// them, so a small tree starts few.
PoolMode ReadAheadWorkers(bool limited) {
  unsigned cores = platform::AllowedCores();
  PoolMode mode;
  if (unsigned count = 0; RequestedWorkers(count)) {
    mode.threads = mode.threads_for_disk = mode.threads_for_parts = count;
  } else if (cores > 1) {
    mode.threads = std::min(cores - 1, 8u);
    mode.threads_for_disk = std::min(2 * mode.threads, 16u);
    mode.threads_for_parts = std::min(cores - 1, 16u);
  }
  mode.spare_core = mode.threads + 1 < cores;
  mode.walk_helps = !mode.spare_core && !limited;
  return mode;
}

// Before the first reader starts, the table of descriptors is given room
// for all a walk may hold: its budgets, and the directories that readers
// are still closing or reading from besides.
RunReaders::RunReaders(const PoolMode& mode) {
  if (mode.threads == 0) return;
  WalkSettings settings = DefaultWalkSettings();
  std::size_t path = std::min(settings.path_descriptors, WalkSettings{}.path_descriptors);
  platform::ReserveDescriptors(settings.read_ahead.listings + path + kClosingOrLentOut);
  pool_ = std::make_unique<ReaderPool>(mode, kPoolRoom);
}

}  // namespace ferrit::walk
