// The Lambert conformal conic (code 4) with two standard parallels on the Clarke 1866 ellipsoid, plane in
// kilometres. The textbook ellipsoidal formulas (Snyder, Map Projections: A Working Manual, 1987), the
// latitude found from the conformal function t by the usual fixed-point refinement.
#include "projection/lamcc.h"

#include <cmath>

#include "image/image_header.h"
#include "platform/extended_math.h"
#include "platform/fp.h"
#include "projection/projection_math.h"
#include "projection/projectn.h"

namespace quorvel {

// Every division and logarithm is checked at once, before an infinity it made could turn into a not-a-number
// further on: the error reported is that of the first faulting operation.

namespace {

using fp::Checked;

// The refinement stops once a step moves the latitude by less than LAT_TOLERANCE radians, or after
// MAX_LAT_ITERATIONS steps, whichever comes first; the last latitude is used either way.
constexpr Extended LAT_TOLERANCE = 1e-5L;
constexpr int MAX_LAT_ITERATIONS = 15;

// ((1 - e sin phi) / (1 + e sin phi))^(e/2), the ellipsoid's share of t, also in the refinement.
Extended eccentricity_factor(Extended e, Extended phi) {
  const Extended base = Checked((1.0L - e * math::Sin(phi)) / (1.0L + e * math::Sin(phi)));
  return power_of(base, e / 2.0L);
}

}  // namespace

Extended conformal_t(Extended e, Extended phi) {
  const Extended u = tan_of(PI / 4.0L - phi / 2.0L);
  const Extended v = eccentricity_factor(e, phi);
  return Checked(u / v);
}

Extended parallel_radius_factor(Extended e, Extended phi) {
  return Checked(math::Cos(phi) / math::Sqrt(1.0L - square(e) * square(math::Sin(phi))));
}

void lamcc_setup(Extended& n, Extended& F, Extended& rho0, Extended origin_latitude, Extended parallel1,
                 Extended parallel2, Extended e) {
  const Extended a0 = deg_to_rad(origin_latitude);
  const Extended a1 = deg_to_rad(parallel1);
  const Extended a2 = deg_to_rad(parallel2);
  const Extended t0 = conformal_t(e, a0);
  const Extended t1 = conformal_t(e, a1);
  const Extended t2 = conformal_t(e, a2);
  const Extended m1 = parallel_radius_factor(e, a1);
  const Extended m2 = parallel_radius_factor(e, a2);

  const Extended ln_m1 = Checked(math::Log(m1));
  const Extended ln_m2 = Checked(math::Log(m2));
  const Extended ln_t1 = Checked(math::Log(t1));
  const Extended ln_t2 = Checked(math::Log(t2));
  const Extended cone = Checked((ln_m1 - ln_m2) / (ln_t1 - ln_t2));
  const Extended scale = Checked(m1 / (cone * power_of(t1, cone)));
  const Extended radius = Checked(power_of(t0, cone) * (CLARKE_A_KM * scale));
  n = cone;
  F = scale;
  rho0 = radius;
}

void lamcc_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                   Extended y) {
  Extended n, F, rho0;
  lamcc_setup(n, F, rho0, ToExtended(header.R1), ToExtended(header.R7), ToExtended(header.R8), CLARKE_E);

  // rho takes the sign of n, as F and rho0 have it: rho / F is then never negative, and the southern cone
  // needs no case of its own, neither here nor in the one-argument arctangent below.
  const Extended s = sign_of(n);
  const Extended rho = s * math::Sqrt(square(x) + square(rho0 - y));
  const Extended ratio = Checked(rho / (CLARKE_A_KM * F));
  const Extended t = power_of(ratio, Checked(1.0L / n));
  const Extended theta = std::atan(Checked(x / (rho0 - y)));

  // The longitude is final before the latitude is sought.
  const Extended lambda = deg_to_rad(ToExtended(header.R2)) + Checked(theta / n);
  store_result(longitude, rad_to_deg(wrap_longitude(lambda)));

  Extended phi = HALF_PI - 2.0L * std::atan(t);
  for (int i = 1;; ++i) {
    const Extended phi_old = phi;
    const Extended w = eccentricity_factor(CLARKE_E, phi_old);
    phi = HALF_PI - 2.0L * std::atan(t * w);
    if (Checked(std::fabs(phi_old - phi)) < LAT_TOLERANCE || i == MAX_LAT_ITERATIONS) break;
  }
  store_result(latitude, rad_to_deg(phi));
}

}  // namespace quorvel
