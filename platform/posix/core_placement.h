// A new thread starts on the core of the thread that made it, and the
// system puts a thread it wakes where it last ran unless it sees an idle
// core. On a virtual machine an idle core is one the host has taken away,
// which the system does not count as idle: a worker made by the walk can
// stay on the walk's core for the whole search, the two taking turns while
// another core stays idle, and on two cores that halves the speed. A
// worker that finds itself on the walk's core leaves it, to another it may
// use, and is free to go anywhere from there.
#pragma once

namespace ferrit::platform::posix {

// The calling thread's core, or -1 where the system does not say.
int CurrentCore();

// Moves the calling thread off `core` when it runs there and may run
// elsewhere, without narrowing where it may run.
void LeaveCore(int core);

}  // namespace ferrit::platform::posix
