// Threads that compute as the program's first thread does: each starts by setting its x87 unit to extended
// precision (fp::UseExtendedPrecision), since Windows may start a thread at 53 bits.
#pragma once

#include <thread>
#include <utility>

#include "platform/fp.h"

namespace quorvel {

// Starts a thread that sets extended precision, then runs `work`.
template <typename Work>
std::jthread StartThread(Work&& work) {
  return std::jthread([work = std::forward<Work>(work)]() mutable {
    fp::UseExtendedPrecision();
    work();
  });
}

}  // namespace quorvel
