#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <thread>

#include "platform/interruption.h"
#include "platform/signal_tally.h"

namespace quorvel {

namespace {

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

InterruptedError::InterruptedError(int signal_number)
    : Error(std::string("Interrupted by SIG") + sigabbrev_np(signal_number)), signal_number_(signal_number) {}

struct InterruptionGuard::State {
  sigset_t watched{};
  sigset_t previous{};
};

InterruptionGuard::InterruptionGuard() : state_(std::make_unique<State>()) {
  sigset_t& previous = state_->previous;
  sigset_t& watched = state_->watched;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &previous);
  sigemptyset(&watched);
  for (const int signal_number : kInterruptions) {
    // One that was blocked already is someone else's to handle, and one that is ignored has no effect.
    struct sigaction current {};
    if (sigismember(&previous, signal_number) == 0 && ::sigaction(signal_number, nullptr, &current) == 0 &&
        current.sa_handler != SIG_IGN) {
      sigaddset(&watched, signal_number);
    }
  }
  ::pthread_sigmask(SIG_BLOCK, &watched, nullptr);
}

InterruptionGuard::~InterruptionGuard() {
  ::pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
}

void InterruptionGuard::Check() const {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return;
  for (const int signal_number : kInterruptions) {
    if (sigismember(&state_->watched, signal_number) == 1 && sigismember(&pending, signal_number) == 1) {
      throw InterruptedError(signal_number);
    }
  }
}

int InterruptionGuard::TakePending() {
  int first = 0;
  const timespec now{0, 0};
  for (const int signal_number : kInterruptions) {
    if (sigismember(&state_->watched, signal_number) != 1) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    // Taken one kind at a time, in the order of the list; a second signal of a kind is one with the first.
    if (::sigtimedwait(&one, nullptr, &now) == signal_number && first == 0) first = signal_number;
  }
  return first;
}

}  // namespace quorvel

namespace quorvel {

struct InterruptionWatch::State {
  sigset_t watched{};
  sigset_t previous{};
  int signal_fd = -1;
  int stop_fd = -1;
  SignalTally tally;
  std::thread taker;

  // Takes one signal from the descriptor, when one is there.
  bool TakeOne() {
    signalfd_siginfo info{};
    if (::read(signal_fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return false;
    tally.Take(static_cast<int>(info.ssi_signo));
    return true;
  }

  void Take() {
    for (;;) {
      pollfd fds[2] = {{signal_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents & POLLIN) TakeOne();
      if (fds[1].revents & POLLIN) return;
    }
  }
};

InterruptionWatch::InterruptionWatch() : state_(std::make_unique<State>()) {
  State& s = *state_;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &s.previous);
  sigemptyset(&s.watched);
  for (const int signal_number : kInterruptions) {
    struct sigaction current {};
    if (sigismember(&s.previous, signal_number) == 0 && ::sigaction(signal_number, nullptr, &current) == 0 &&
        current.sa_handler != SIG_IGN) {
      sigaddset(&s.watched, signal_number);
    }
  }
  ::pthread_sigmask(SIG_BLOCK, &s.watched, nullptr);
  s.signal_fd = ::signalfd(-1, &s.watched, SFD_CLOEXEC | SFD_NONBLOCK);
  s.stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (s.signal_fd < 0 || s.stop_fd < 0) {
    // Without a descriptor the signals stay blocked to the end of the watch and are counted by Stop.
    return;
  }
  s.taker = std::thread([&s] { s.Take(); });
}

InterruptionWatch::~InterruptionWatch() {
  Stop();
  if (state_->signal_fd >= 0) ::close(state_->signal_fd);
  if (state_->stop_fd >= 0) ::close(state_->stop_fd);
  ::pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
}

int InterruptionWatch::first_signal() const {
  return state_->tally.first();
}

int InterruptionWatch::count() const {
  return state_->tally.count();
}

void InterruptionWatch::WaitForCount(int count) const {
  state_->tally.WaitForCount(count);
}

void InterruptionWatch::Stop() {
  State& s = *state_;
  if (s.taker.joinable()) {
    const std::uint64_t one = 1;
    if (::write(s.stop_fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) s.taker.join();
  }
  if (s.signal_fd >= 0) {
    while (s.TakeOne()) {
    }
  } else {
    // No descriptor: the pending ones are taken one by one.
    const timespec now{0, 0};
    for (int signal_number; (signal_number = ::sigtimedwait(&s.watched, nullptr, &now)) > 0;) {
      s.tally.Take(signal_number);
    }
  }
}

}  // namespace quorvel
