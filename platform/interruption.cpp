#include "platform/interruption.h"

#include <pthread.h>
#include <string.h>

namespace quorvel {

namespace {

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

InterruptedError::InterruptedError(int signal_number)
    : Error(std::string("Interrupted by SIG") + sigabbrev_np(signal_number)), signal_number_(signal_number) {}

InterruptionGuard::InterruptionGuard() {
  ::pthread_sigmask(SIG_BLOCK, nullptr, &previous_);
  sigemptyset(&watched_);
  for (const int signal_number : kInterruptions) {
    // One that was blocked already is someone else's to handle, and one that is ignored has no effect.
    struct sigaction current {};
    if (sigismember(&previous_, signal_number) == 0 && ::sigaction(signal_number, nullptr, &current) == 0 &&
        current.sa_handler != SIG_IGN) {
      sigaddset(&watched_, signal_number);
    }
  }
  ::pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
}

InterruptionGuard::~InterruptionGuard() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void InterruptionGuard::Check() const {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return;
  for (const int signal_number : kInterruptions) {
    if (sigismember(&watched_, signal_number) == 1 && sigismember(&pending, signal_number) == 1) {
      throw InterruptedError(signal_number);
    }
  }
}

}  // namespace quorvel
