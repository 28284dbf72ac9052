// Lambert azimuthal equal-area on a sphere of radius 6370997 metres (code 6), for any centre of projection:
// the spherical inverse of Snyder's "Map Projections: A Working Manual" (USGS 1395), section 24, with the
// one-argument arctangent, so longitudes more than 90 degrees from the centre come back mirrored.
#include "projection/lamaz.h"

#include <cmath>
#include <string>

#include "platform/errors.h"
#include "platform/extended_math.h"
#include "platform/fp.h"
#include "projection/projection_math.h"
#include "projection/projectn.h"

namespace quorvel {

namespace {

constexpr Extended SPHERE_RADIUS = 6370997.0L;  // metres, the plane unit
// Nearer than this to the centre, a point is the centre itself.
constexpr Extended CENTRE_DISTANCE = 1e-10L;
constexpr char OUTSIDE_DISC_MESSAGE[] = "Error in lamaz_inverse";

}  // namespace

void lamaz_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                   Extended y) {
  const Extended phi0 = deg_to_rad(ToExtended(header.R1));
  const Extended lambda0 = deg_to_rad(ToExtended(header.R2));
  const Extended sin_phi0 = math::Sin(phi0);
  const Extended cos_phi0 = math::Cos(phi0);
  const Extended rho = math::Sqrt(x * x + y * y);
  const Extended q = rho / (SPHERE_RADIUS * 2.0L);
  fp::Check();
  // The whole sphere maps into the disc of radius 2R; q = 1, the centre's antipode, fails in asin_of below.
  if (q > 1.0L) {
    write_text_line(kStandardOutput, OUTSIDE_DISC_MESSAGE);
    throw ProjectionDomainError(OUTSIDE_DISC_MESSAGE);
  }
  const Extended c = 2.0L * asin_of(q);
  const Extended sin_c = math::Sin(c);
  const Extended cos_c = math::Cos(c);
  store_result(longitude, lambda0);
  if (std::fabs(rho) <= CENTRE_DISTANCE) {
    store_result(latitude, phi0);
  } else {
    // The latitude is rounded to six bytes in its output before the longitude formula reads it.
    store_result(latitude, asin_of(sin_phi0 * cos_c + (cos_phi0 * sin_c * y) / rho));
    const Extended phi = ToExtended(latitude);
    const Extended con = fp::Checked(cos_c - sin_phi0 * math::Sin(phi));
    Extended lambda;
    if (con != 0.0L) {
      lambda = lambda0 + std::atan((x * sin_c * cos_phi0) / (con * rho));
    } else if (phi0 >= 0.0L) {
      lambda = lambda0 + std::atan(x / (-y));
    } else {
      lambda = lambda0 + std::atan(x / y);
    }
    store_result(longitude, wrap_longitude(lambda));
  }
  store_result(latitude, rad_to_deg(ToExtended(latitude)));
  store_result(longitude, rad_to_deg(ToExtended(longitude)));
}

}  // namespace quorvel
