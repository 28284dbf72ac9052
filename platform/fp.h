// Floating-point errors. Arithmetic runs with the processor's exceptions masked; the sticky status flags
// record an invalid operation, a division by zero or an overflow, and Check() turns a recorded one into the
// system's error. Underflow and inexact results are never errors.
//
// A routine clears the flags when it starts (Clear) and checks them before anything it computes becomes
// visible: before a result is stored, before a branch that has an effect, at its end. Because the flags are
// sticky, a check after several steps reports the first kind of fault among them, as a trap would have done
// at the step itself; nothing is stored in between.
#pragma once

namespace quorvel::fp {

// Forgets earlier invalid-operation, division-by-zero and overflow flags.
void Clear() noexcept;

// Throws InvalidOperationError, DivisionByZeroError or OverflowError (checked in that order) when the
// matching flag is set, clearing the flags first so the next operation starts clean.
void Check();

// Hides a value from the optimiser: the computation that produced it happens before this point, and one fed
// with it is not folded at compile time. Flag tests are meaningless without it at -O2.
template <typename T>
inline T Opaque(T value) noexcept {
  asm volatile("" : "+m"(value));
  return value;
}

// Opaque(value) followed by Check(): the value's computation is complete and raised nothing.
template <typename T>
inline T Checked(T value) {
  value = Opaque(value);
  Check();
  return value;
}

// Keeps the calling thread's floating-point status flags across work that may leave flags of its own (a
// library's arithmetic): when it ends, exactly the flags that were set when it was made are set again. (The
// C library's fesetexceptflag is not used: MinGW-w64's also rewrites the SSE exception masks, unmasking every
// exception.)
class KeptFlags {
 public:
  KeptFlags() noexcept;
  ~KeptFlags();
  KeptFlags(const KeptFlags&) = delete;
  KeptFlags& operator=(const KeptFlags&) = delete;

 private:
  int flags_;
};

// Sets the calling thread's x87 unit to round to 64-bit mantissas, the extended precision that every
// `long double` computation assumes. Linux starts every thread so; Windows may start a thread at 53 bits.
// Each program calls it when it starts, and every thread it starts calls it first (platform/thread.h).
void UseExtendedPrecision() noexcept;

// The precision-control field of the calling thread's x87 control word: 3 for 64-bit mantissas, 2 for 53,
// 0 for 24.
int PrecisionControl() noexcept;

// Rounds an extended value once to single precision; a value beyond its range raises OverflowError.
inline float ToSingle(long double value) {
  return Checked(static_cast<float>(Opaque(value)));
}

}  // namespace quorvel::fp
