// The signals an interruption watch has taken, on either system: the first one and how many, and a wait for a
// count. Safe from any thread. Once closed it takes no more, so a watch that stopped counts nothing after.
#pragma once

#include <condition_variable>
#include <mutex>

namespace quorvel {

class SignalTally {
 public:
  void Take(int signal_number) {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    if (first_ == 0) first_ = signal_number;
    ++count_;
    changed_.notify_all();
  }
  // Takes no more signals; false when it was closed already.
  bool Close() {
    const std::lock_guard lock(mutex_);
    const bool was_open = !closed_;
    closed_ = true;
    return was_open;
  }
  int first() const {
    const std::lock_guard lock(mutex_);
    return first_;
  }
  int count() const {
    const std::lock_guard lock(mutex_);
    return count_;
  }
  void WaitForCount(int count) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int first_ = 0;
  int count_ = 0;
  bool closed_ = false;
};

}  // namespace quorvel
