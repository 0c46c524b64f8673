#include "platform/posix/core_placement.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace ferrit::platform::posix {

#if defined(__linux__)

int CurrentCore() { return sched_getcpu(); }

void LeaveCore(int core) {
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

#else

int CurrentCore() { return -1; }
void LeaveCore(int) {}

#endif

}  // namespace ferrit::platform::posix
