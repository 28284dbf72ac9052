// Constants and helpers shared by the inverse projections. Angles are degrees at every interface and radians
// inside the formulas. All arithmetic is extended precision; a helper raises the system's floating-point
// error (InvalidOperationError, DivisionByZeroError, OverflowError) when its own computation faults.
#pragma once

#include <cstdint>

#include "image/six_byte_real.h"

namespace quorvel {

// The system's own values, not the mathematical ones: PI has ten decimals, HALF_PI and TWO_PI are that value
// halved and doubled, and 180 * RADIANS_PER_DEGREE (3.1415926535892) differs from PI. Results depend on them
// to the last bit, so no library pi may stand in.
constexpr Extended RADIANS_PER_DEGREE = 0.01745329251994L;
constexpr Extended PI = 3.1415926536L;
constexpr Extended TWO_PI = 6.2831853072L;
constexpr Extended HALF_PI = 1.5707963268L;
// The Clarke 1866 ellipsoid: semi-major axis in kilometres and in metres, eccentricity.
constexpr Extended CLARKE_A_KM = 6378.2064L;
constexpr Extended CLARKE_A_M = 6378206.4L;
constexpr Extended CLARKE_E = 0.08227185L;

// x * RADIANS_PER_DEGREE.
Extended deg_to_rad(Extended x);
// x / RADIANS_PER_DEGREE: a division, not a product with the reciprocal (they differ in the last bits).
Extended rad_to_deg(Extended x);
// sin x / cos x, unguarded.
Extended tan_of(Extended x);
// The arcsine as arctan(x / sqrt(1 - x*x)): division by zero at x = +-1, invalid operation for |x| > 1.
Extended asin_of(Extended x);
// +1 for x >= 0 (also for -0), otherwise -1.
std::int32_t sign_of(Extended x) noexcept;
// x when |x| <= PI, otherwise x - sign_of(x) * TWO_PI: one step only, so |x| > 3 PI stays outside.
Extended wrap_longitude(Extended x);
// exp(exponent * ln base) for base > 0; 0 otherwise, whatever the exponent. Integer exponents are not
// special.
Extended power_of(Extended base, Extended exponent);
Extended square(Extended x);
Extended sin_squared(Extended x);

// Stores a result of a projection: first reports any floating-point fault of the computation so far, then
// rounds the value to six bytes (OverflowError beyond the format's range).
void store_result(SixByteReal& out, Extended value);

}  // namespace quorvel
