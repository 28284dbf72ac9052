// The Albers equal-area conic (code 8) with two standard parallels on the Clarke 1866 ellipsoid, plane in
// metres. The textbook ellipsoidal formulas (Snyder, Map Projections: A Working Manual, 1987); the latitude
// comes from the authalic latitude by its fixed series, without iteration.
#include <cmath>

#include "image/image_header.h"
#include "platform/extended_math.h"
#include "platform/fp.h"
#include "projection/projection_math.h"
#include "projection/projectn.h"

namespace quorvel {

namespace {

using fp::Checked;

// Below these the cone has degenerated (into a tangent cone, or the cylinder of parallels symmetric about the
// equator): every position then gets the projection origin, and no error.
constexpr Extended MIN_Q_DIFFERENCE = 1e-7L;
constexpr Extended MIN_CONE_CONSTANT = 1e-6L;

constexpr Extended E_SQUARED = CLARKE_E * CLARKE_E;

// Every division and logarithm is checked at once, before an infinity it made could turn into a not-a-number
// further on: the error reported is that of the first faulting operation.

// The authalic function q = (1 - e^2) (sin phi / (1 - e^2 sin^2 phi) - 1/(2e) ln((1 - e sin phi) /
// (1 + e sin phi))), phi in radians.
Extended authalic_q(Extended phi) {
  const Extended first = Checked(math::Sin(phi) / (1.0L - sin_squared(phi) * E_SQUARED));
  const Extended ln_quotient =
      Checked(math::Log(Checked((1.0L - CLARKE_E * math::Sin(phi)) / (1.0L + CLARKE_E * math::Sin(phi)))));
  const Extended half_inverse_e = Checked(1.0L / (CLARKE_E * 2.0L));
  return (1.0L - E_SQUARED) * (first - half_inverse_e * ln_quotient);
}

// m = cos phi / sqrt(1 - e^2 sin^2 phi), the radius of the parallel phi in units of the semi-major axis.
Extended radius_factor(Extended phi) {
  return Checked(math::Cos(phi) / math::Sqrt(1.0L - sin_squared(phi) * E_SQUARED));
}

// The latitude from the authalic latitude beta, by the series in sin 2beta, sin 4beta and sin 6beta. The
// powers of e come from power_of, and each numerator's product is taken before its division.
Extended latitude_from_authalic(Extended beta) {
  const Extended e2 = power_of(CLARKE_E, 2.0L);
  const Extended e4 = power_of(CLARKE_E, 4.0L);
  const Extended e6 = power_of(CLARKE_E, 6.0L);
  Extended phi = beta;
  const Extended c2 = e2 / 3.0L + e4 * 31.0L / 180.0L + e6 * 517.0L / 5040.0L;
  phi = math::Sin(2.0L * beta) * c2 + phi;
  const Extended c4 = e4 * 23.0L / 360.0L + e6 * 251.0L / 3780.0L;
  phi = math::Sin(4.0L * beta) * c4 + phi;
  const Extended c6 = e6 * 761.0L / 45360.0L;
  phi = math::Sin(6.0L * beta) * c6 + phi;
  return phi;
}

}  // namespace

void albers_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                    Extended y) {
  const Extended phi0 = deg_to_rad(ToExtended(header.R1));
  const Extended phi1 = deg_to_rad(ToExtended(header.R7));
  const Extended phi2 = deg_to_rad(ToExtended(header.R8));
  const Extended lambda0 = deg_to_rad(ToExtended(header.R2));

  const Extended m1 = radius_factor(phi1);
  const Extended m2 = radius_factor(phi2);
  const Extended q0 = authalic_q(phi0);
  const Extended q1 = authalic_q(phi1);
  const Extended q2 = authalic_q(phi2);

  bool degenerate = Checked(std::fabs(q2 - q1)) < MIN_Q_DIFFERENCE;
  Extended n = 0.0L;
  if (!degenerate) {
    n = Checked((square(m1) - square(m2)) / (q2 - q1));
    degenerate = std::fabs(n) < MIN_CONE_CONSTANT;
  }
  if (degenerate) {
    latitude = header.R1;
    longitude = header.R2;
    return;
  }

  const Extended C = square(m1) + n * q1;
  const Extended rho0 = Checked((math::Sqrt(C - n * q0) * CLARKE_A_M) / n);
  // rho keeps its positive sign whatever the sign of n: only its square enters q.
  const Extended rho = math::Sqrt(square(x) + square(rho0 - y));
  const Extended q = Checked((C - Checked((square(rho) * square(n)) / square(CLARKE_A_M))) / n);

  // The denominator is q at the pole, so q / q_pole is the sine of the authalic latitude beta.
  const Extended ln_pole_quotient = Checked(math::Log(Checked((1.0L - CLARKE_E) / (1.0L + CLARKE_E))));
  const Extended q_pole = 1.0L - ln_pole_quotient * Checked((1.0L - E_SQUARED) / (CLARKE_E * 2.0L));
  const Extended beta = asin_of(Checked(q / q_pole));
  const Extended phi = latitude_from_authalic(beta);

  const Extended theta = std::atan(Checked(x / (rho0 - y)));
  const Extended lambda = Checked(theta / n) + lambda0;

  store_result(latitude, rad_to_deg(phi));
  store_result(longitude, rad_to_deg(lambda));
}

}  // namespace quorvel
