// Interruptions of a conversion by SIGINT, SIGTERM or SIGHUP, held back while the guard lives so that the
// conversion can clean up before the process ends. The guard blocks the signals in the thread that makes it
// (threads started meanwhile inherit the block); Check, called between steps and between blocks of pixels,
// raises InterruptedError once one of them is pending. When the guard ends it unblocks them: a pending
// signal then takes its usual action, ending the process as if it had arrived at that moment.
#pragma once

#include <csignal>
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

 private:
  sigset_t watched_{};
  sigset_t previous_{};
};

}  // namespace quorvel
