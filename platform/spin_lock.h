// A lock for a turn that threads hand back and forth many times a second and each hold briefly.
//
// A waiter first spins, for about as long as the holder's turn lasts (tens of microseconds), and only then
// sleeps. Sleeping costs the holder a system call to wake the waiter and the waiter a wake-up on its
// processor, which on a virtual machine is an interrupt between processors: with a plain mutex the two
// threads copying a raster spent a fifth of their time on those hand-overs.
#pragma once

#include <atomic>

namespace quorvel {

class SpinLock {
 public:
  void lock() noexcept {
    for (int spins = 0; spins < kSpins; ++spins) {
      int expected = kFree;
      if (state_.load(std::memory_order_relaxed) == kFree &&
          state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return;
      }
      __builtin_ia32_pause();
    }
    // Marked as having a sleeper from here on, so that the unlock wakes one.
    while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
      state_.wait(kHeldWithSleepers, std::memory_order_relaxed);
    }
  }

  void unlock() noexcept {
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) state_.notify_one();
  }

 private:
  static constexpr int kFree = 0, kHeld = 1, kHeldWithSleepers = 2;
  // A pause instruction takes some tens of cycles: a few thousand make about 100 microseconds.
  static constexpr int kSpins = 4000;
  std::atomic<int> state_{kFree};
};

}  // namespace quorvel
