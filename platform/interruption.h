// Interruptions of a conversion by SIGINT, SIGTERM or SIGHUP, held back while the guard lives so that the
// conversion can clean up before the process ends. The guard blocks the signals in the thread that makes it
// (threads started meanwhile inherit the block); Check, called between steps and between blocks of pixels,
// raises InterruptedError once one of them is pending. When the guard ends it unblocks them: a pending
// signal then takes its usual action, ending the process as if it had arrived at that moment, unless
// TakePending took it.
#pragma once

#include <memory>
#include <string>

#include "platform/errors.h"

namespace quorvel {

class InterruptedError : public Error {
 public:
  explicit InterruptedError(int signal_number);
  int signal_number() const noexcept { return signal_number_; }

 private:
  int signal_number_;
};

class InterruptionGuard {
 public:
  // Blocks those of SIGINT, SIGTERM and SIGHUP that the process does not ignore (an ignored one, such as
  // SIGHUP under nohup, must stay without effect).
  InterruptionGuard();
  // Restores the thread's earlier signal mask.
  ~InterruptionGuard();
  InterruptionGuard(const InterruptionGuard&) = delete;
  InterruptionGuard& operator=(const InterruptionGuard&) = delete;

  // Raises InterruptedError when one of the blocked signals is pending. Safe from any thread.
  void Check() const;
  // Takes the pending signals, so that the guard's end lets none of them take its action: for a moment
  // when the work is done and a signal can stop nothing. Returns the first taken (SIGINT before SIGTERM
  // before SIGHUP), or 0 when none was pending.
  int TakePending();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvel

namespace quorvel {

// A run that SIGINT, SIGTERM and SIGHUP do not end at once: while the watch lives, those of them that the
// process does not ignore are blocked in the thread that made it and in every thread started meanwhile, and a
// thread of the watch takes each one as it comes and counts it. No signal handler and no global are needed,
// and no signal ends the process while the watch lives: the run decides what each one means.
class InterruptionWatch {
 public:
  InterruptionWatch();
  // Stops taking signals and restores the creating thread's signal mask: a signal that comes after Stop
  // takes its usual action then.
  ~InterruptionWatch();
  InterruptionWatch(const InterruptionWatch&) = delete;
  InterruptionWatch& operator=(const InterruptionWatch&) = delete;

  // The first signal taken, or 0.
  int first_signal() const;
  // How many signals have been taken. Two of the same kind that come before the first is taken are one.
  int count() const;
  // Waits until at least `count` signals have been taken.
  void WaitForCount(int count) const;
  // Takes the signals that are pending and stops taking more; the counts stay. Called by the destructor.
  void Stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvel
