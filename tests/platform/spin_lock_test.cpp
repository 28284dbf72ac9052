// The turn lock: one holder at a time, whether the waiter gets the turn while spinning or after sleeping.
#include "platform/spin_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace quorvel {
namespace {

TEST(SpinLockTest, OneHolderAtATime) {
  SpinLock lock;
  long counter = 0;  // unprotected but for the lock: lost increments show a second holder
  constexpr long kTurns = 200000;
  const auto take_turns = [&] {
    for (long i = 0; i < kTurns; ++i) {
      const std::lock_guard turn(lock);
      ++counter;
    }
  };
  {
    std::jthread other(take_turns);
    take_turns();
  }
  EXPECT_EQ(counter, 2 * kTurns);
}

TEST(SpinLockTest, AWaiterThatSleptGetsTheTurnOnlyWhenItIsFree) {
  SpinLock lock;
  std::atomic<bool> held{false}, released{false};
  std::jthread holder([&] {
    const std::lock_guard turn(lock);
    held = true;
    // Far longer than the waiter spins: it goes to sleep and must be woken.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    released = true;
  });
  while (!held) std::this_thread::yield();
  const std::lock_guard turn(lock);
  EXPECT_TRUE(released);
}

}  // namespace
}  // namespace quorvel
