#include "platform/extended_math.h"

#include <cfenv>
#include <cmath>

namespace quorvel::math {

// Raising a flag that the library raised already changes nothing.

long double Sqrt(long double x) noexcept {
  const long double root = std::sqrt(x);
  if (x < 0.0L) std::feraiseexcept(FE_INVALID);
  return root;
}

long double Log(long double x) noexcept {
  const long double logarithm = std::log(x);
  if (x < 0.0L) std::feraiseexcept(FE_INVALID);
  if (x == 0.0L) std::feraiseexcept(FE_DIVBYZERO);
  return logarithm;
}

long double Exp(long double x) noexcept {
  const long double power = std::exp(x);
  if (std::isinf(power) && std::isfinite(x)) std::feraiseexcept(FE_OVERFLOW);
  return power;
}

}  // namespace quorvel::math
