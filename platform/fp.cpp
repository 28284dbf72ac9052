#include "platform/fp.h"

#include <cfenv>

#include "platform/errors.h"

namespace quorvel::fp {

namespace {
constexpr int kErrorFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
}

void Clear() noexcept {
  std::feclearexcept(kErrorFlags);
}

void Check() {
  const int raised = std::fetestexcept(kErrorFlags);
  if (raised == 0) return;
  Clear();
  if (raised & FE_INVALID) throw InvalidOperationError();
  if (raised & FE_DIVBYZERO) throw DivisionByZeroError();
  throw OverflowError();
}

}  // namespace quorvel::fp
