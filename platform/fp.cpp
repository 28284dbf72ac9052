#include "platform/fp.h"

#include <cfenv>

#include "platform/errors.h"

namespace quorvel::fp {

namespace {
constexpr int kErrorFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
// The precision-control bits of the x87 control word.
constexpr unsigned short kPrecisionBits = 0x0300;
constexpr int kPrecisionShift = 8;

unsigned short ControlWord() noexcept {
  unsigned short word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}
}  // namespace

KeptFlags::KeptFlags() noexcept : flags_(std::fetestexcept(FE_ALL_EXCEPT)) {}

KeptFlags::~KeptFlags() {
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(flags_);
}

void UseExtendedPrecision() noexcept {
  const unsigned short word = ControlWord() | kPrecisionBits;
  asm volatile("fldcw %0" : : "m"(word));
}

int PrecisionControl() noexcept {
  return (ControlWord() & kPrecisionBits) >> kPrecisionShift;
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
