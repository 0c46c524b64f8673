#include "walk/read_ahead_workers.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "walk/tree_walk.h"

namespace ferrit::walk {
namespace {

constexpr unsigned kMostRequested = 64;

// The reader pool's room: more than the planner ever has out.
constexpr std::size_t kPoolRoom = 1024;

// Descriptors beyond a walk's budgets: directories retired for the readers
// to close, and dropped ones that reads out still open from.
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

// The rule: one thread for each core the process may run on besides the
// walk's own, and at most 8; so none on one core, where a thread beside the
// walk could only take turns with it. Beyond 8, threads reading from memory
// only take turns at the kernel's lock on the process's table of
// descriptors, which every open and close takes. But a thread whose read
// waits on the disk uses no core meanwhile, and the disk serves more reads
// at once the more it is given: once a read has waited on it, up to twice
// as many, at most 16 (more cost more of the kernel's time than they gain).
// Threads start only as jobs wait for them, so a small tree starts few.
ReaderCounts ReadAheadWorkers() {
  if (unsigned count = 0; RequestedWorkers(count)) return {count, count};
  unsigned cores = platform::AllowedCores();
  if (cores <= 1) return {};
  unsigned from_memory = std::min(cores - 1, 8u);
  return {from_memory, std::min(2 * from_memory, 16u)};
}

// Before the first reader starts, the table of descriptors is given room
// for all a walk may hold: its budgets, and the directories that readers
// are still closing or reading from besides.
RunReaders::RunReaders(ReaderCounts workers) {
  if (workers.from_memory == 0) return;
  WalkSettings settings = DefaultWalkSettings();
  std::size_t path = std::min(settings.path_descriptors, WalkSettings{}.path_descriptors);
  platform::ReserveDescriptors(settings.read_ahead.listings + path + kClosingOrLentOut);
  pool_ = std::make_unique<ReaderPool>(workers.from_memory, kPoolRoom, workers.from_disk);
}

}  // namespace ferrit::walk
