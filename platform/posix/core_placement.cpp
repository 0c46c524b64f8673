/*
 * Steers threads between cores through the affinity mask of the calling thread, which pid 0 names;
 * off Linux nothing moves.
 */
#include "platform/posix/core_placement.h"

namespace ferrit::platform::posix {

#if defined(__linux__)

int CurrentCore() { return sched_getcpu(); }

void LeaveCore(int core) {
  // Turns away CurrentCore's -1 before it could match a failed sched_getcpu or index the mask.
  if (core < 0 || core >= CPU_SETSIZE || sched_getcpu() != core) return;
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
      CPU_COUNT(&allowed) < 2 || !CPU_ISSET(core, &allowed))
    return;
  cpu_set_t others = allowed;
  CPU_CLR(core, &others);
  // Narrowed, the thread moves at once; widened again, it stays where it
  // went until the system has a reason to move it.
  if (sched_setaffinity(0, sizeof others, &others) == 0)
    sched_setaffinity(0, sizeof allowed, &allowed);
}

TwoCoreSplit::TwoCoreSplit() {
  CPU_ZERO(&walk_had_);
  CPU_ZERO(&worker_);
  if (sched_getaffinity(0, sizeof walk_had_, &walk_had_) != 0 ||
      CPU_COUNT(&walk_had_) != 2)
    return;
  int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &walk_had_)) return;
  cpu_set_t walk;
  CPU_ZERO(&walk);
  CPU_SET(here, &walk);
  if (sched_setaffinity(0, sizeof walk, &walk) != 0) return;
  // With cores 2 and 5 allowed and the walk on 5, worker_ becomes {2}.
  worker_ = walk_had_;
  CPU_CLR(here, &worker_);
  split_ = true;
}

TwoCoreSplit::~TwoCoreSplit() {
  // The mask restored is that of whichever thread runs this, so the walk itself must end the
  // split.
  if (split_) sched_setaffinity(0, sizeof walk_had_, &walk_had_);
}

void TwoCoreSplit::PlaceWorker() const {
  // A new thread inherits its maker's mask, so workers the pinned walk starts would otherwise be
  // confined to its core.
  if (split_) sched_setaffinity(0, sizeof worker_, &worker_);
}

#else

int CurrentCore() { return -1; }
void LeaveCore(int) {}
TwoCoreSplit::TwoCoreSplit() = default;
TwoCoreSplit::~TwoCoreSplit() = default;
void TwoCoreSplit::PlaceWorker() const {}

#endif

}  // namespace ferrit::platform::posix
