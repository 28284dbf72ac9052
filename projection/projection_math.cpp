/*
 * Angle, trigonometric and power helpers that check computed values for floating-point faults, so
 * a bad one raises an error instead of travelling on.
 */
#include "projection/projection_math.h"

#include <cmath>

#include "platform/extended_math.h"
#include "platform/fp.h"

namespace quorvel {

using fp::Checked;

Extended deg_to_rad(Extended x) {
  return Checked(x * RADIANS_PER_DEGREE);
}

Extended rad_to_deg(Extended x) {
  return Checked(x / RADIANS_PER_DEGREE);
}

Extended tan_of(Extended x) {
  return Checked(math::Sin(x) / math::Cos(x));
}

Extended asin_of(Extended x) {
  return Checked(std::atan(x / math::Sqrt(1.0L - x * x)));
}

std::int32_t sign_of(Extended x) noexcept {
  return x >= 0.0L ? 1 : -1;
}

Extended wrap_longitude(Extended x) {
  fp::Check();  // a not-a-number would otherwise be wrapped silently
  if (std::fabs(x) <= PI) return x;
  const Extended s = sign_of(x);
  // For x = 4 this gives 4 - 6.2831853072 = -2.2831853072.
  return Checked(x - s * TWO_PI);
}

Extended power_of(Extended base, Extended exponent) {
  // Reports a pending fault first: a not-a-number base fails the comparison below and would come
  // back as a plain 0.
  fp::Check();
  if (base > 0.0L) return Checked(math::Exp(exponent * math::Log(base)));
  return 0.0L;
}

Extended square(Extended x) {
  return Checked(x * x);
}

Extended sin_squared(Extended x) {
  return Checked(math::Sin(x) * math::Sin(x));
}

void store_result(SixByteReal& out, Extended value) {
  // Checked before the assignment, so a fault leaves out as it was.
  value = fp::Checked(value);
  out = FromExtended(value);
}

}  // namespace quorvel
