// Ctrl-C, Ctrl-Break and the closing of the console (or the end of the session) reach a Windows program as
// console control events, on a thread the system starts for them. They are given the numbers of the C
// runtime's signals: SIGINT for Ctrl-C, SIGBREAK for Ctrl-Break, SIGTERM for a close, a log-off or a
// shutdown. The system's handler routine has no context argument: the guards and watches that live register
// with the one list of this file, which the routine passes each event to.
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/interruption.h"
#include "platform/signal_tally.h"

namespace quorvel {

namespace {

// What a guard or a watch does with an event: takes the signal number.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual void Take(int signal_number) = 0;
};

class Listeners {
 public:
  void Add(Listener* listener) {
    const std::lock_guard lock(mutex_);
    if (listeners_.empty()) ::SetConsoleCtrlHandler(OnEvent, TRUE);
    listeners_.push_back(listener);
  }
  void Remove(Listener* listener) {
    const std::lock_guard lock(mutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    if (listeners_.empty()) ::SetConsoleCtrlHandler(OnEvent, FALSE);
    gone_.notify_all();
  }

 private:
  static BOOL WINAPI OnEvent(DWORD event);
  std::mutex mutex_;
  std::condition_variable gone_;
  std::vector<Listener*> listeners_;
};

Listeners& TheListeners() {
  static Listeners listeners;
  return listeners;
}

int SignalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    default: return SIGTERM;
  }
}

BOOL WINAPI Listeners::OnEvent(DWORD event) {
  Listeners& self = TheListeners();
  std::unique_lock lock(self.mutex_);
  if (self.listeners_.empty()) return FALSE;  // the usual action: the process ends
  for (Listener* listener : self.listeners_) listener->Take(SignalOf(event));
  // The system ends the process when the routine returns from a close, a log-off or a shutdown: the run
  // finishes cleaning up first (the system allows it a few seconds).
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    self.gone_.wait(lock, [&self] { return self.listeners_.empty(); });
  }
  return TRUE;
}

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "INT";
    case SIGBREAK: return "BREAK";
    case SIGTERM: return "TERM";
    default: return std::to_string(signal_number);
  }
}

}  // namespace

InterruptedError::InterruptedError(int signal_number)
    : Error("Interrupted by SIG" + SignalName(signal_number)), signal_number_(signal_number) {}

struct InterruptionGuard::State : Listener {
  std::mutex mutex;
  int pending = 0;
  void Take(int signal_number) override {
    const std::lock_guard lock(mutex);
    if (pending == 0) pending = signal_number;
  }
};

InterruptionGuard::InterruptionGuard() : state_(std::make_unique<State>()) {
  TheListeners().Add(state_.get());
}

InterruptionGuard::~InterruptionGuard() {
  TheListeners().Remove(state_.get());
  int pending = 0;
  {
    const std::lock_guard lock(state_->mutex);
    pending = state_->pending;
  }
  // The held-back event takes its usual action now: the process ends.
  if (pending != 0) std::raise(pending);
}

void InterruptionGuard::Check() const {
  const std::lock_guard lock(state_->mutex);
  if (state_->pending != 0) throw InterruptedError(state_->pending);
}

int InterruptionGuard::TakePending() {
  const std::lock_guard lock(state_->mutex);
  return std::exchange(state_->pending, 0);
}

struct InterruptionWatch::State : Listener {
  SignalTally tally;
  void Take(int signal_number) override { tally.Take(signal_number); }
};

InterruptionWatch::InterruptionWatch() : state_(std::make_unique<State>()) {
  TheListeners().Add(state_.get());
}

InterruptionWatch::~InterruptionWatch() {
  Stop();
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
  if (state_->tally.Close()) TheListeners().Remove(state_.get());
}

}  // namespace quorvel
