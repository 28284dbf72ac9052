// Signals a running program at a moment the test has seen for itself, not after a guessed delay.
#pragma once

#include <functional>

namespace quorvel::testing {

// Stops the program `pid` (a child of this process, SIGSTOP) and asks `ready` whether it has come far
// enough, looking at what it left on disk; while not, lets it go on (SIGCONT) and stops it again. Once
// `ready` says yes, sends `signal_number` while the program is still stopped, so the signal is pending
// before the program takes another step, and lets it go on. Returns false, sending nothing, when the
// program ended first. Leaves the program's end for the caller to wait for.
bool SignalWhenReady(int pid, int signal_number, const std::function<bool()>& ready);

}  // namespace quorvel::testing
