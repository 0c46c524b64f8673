// Where the walk and the workers run.
//
// A new thread starts on the core of the thread that made it, and the
// system puts a thread it wakes where it last ran unless it sees an idle
// core. On a virtual machine an idle core is one the host has taken away,
// which the system does not count as idle: a worker can stay on the walk's
// core, the two taking turns while another core stays idle. A worker that
// finds itself on the walk's core leaves it, to another it may use, and is
// free to go anywhere from there. On two cores that is not enough (the
// walk and its one worker wake each other all the time, and meet again),
// and each keeps a core of its own while the search reads ahead.
#pragma once

#if defined(__linux__)
#include <sched.h>
#endif

namespace ferrit::platform::posix {

// The calling thread's core, or -1 where the system does not say.
int CurrentCore();

// Moves the calling thread off `core` when it runs there and may run
// elsewhere, without narrowing where it may run.
void LeaveCore(int core);

// Where the process may run on exactly two cores: the thread that makes
// it, the walk, keeps the one it runs on until it ends, and workers get
// the other (PlaceWorker). Elsewhere it does nothing.
class TwoCoreSplit {
 public:
  TwoCoreSplit();
  ~TwoCoreSplit();  // the walk may run where it could before
  TwoCoreSplit(const TwoCoreSplit&) = delete;
  TwoCoreSplit& operator=(const TwoCoreSplit&) = delete;

  // Called by each worker as it starts.
  void PlaceWorker() const;

 private:
#if defined(__linux__)
  bool split_ = false;
  cpu_set_t walk_had_;
  cpu_set_t worker_;
#endif
};

}  // namespace ferrit::platform::posix
