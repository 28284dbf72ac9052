// The Hammer equal-area world projection (code 2) without its scale factors (Snyder, "An Album of Map
// Projections", USGS 1453). It has no closed-form inverse here: a two-dimensional secant iteration, started
// from the same point for every pixel, searches the latitude and longitude whose forward image is the point.
#include "projection/hammer.h"

#include <cmath>

#include "platform/extended_math.h"
#include "platform/fp.h"
#include "projection/projection_math.h"
#include "projection/projectn.h"

namespace quorvel {

namespace {

// Where every search starts, in degrees.
constexpr Extended START_LATITUDE = -30.0L;
constexpr Extended START_LONGITUDE = 36.5L;
// The search ends on whichever comes first: a residual |x - X| + |y - Y| at most RESIDUAL_TOLERANCE, a
// difference determinant smaller than DETERMINANT_TOLERANCE in magnitude (absolute, so it ends a search whose
// steps have become small even while the residual is larger), or MAX_UPDATES updates.
constexpr Extended RESIDUAL_TOLERANCE = 1e-12L;
constexpr Extended DETERMINANT_TOLERANCE = 1e-11L;
constexpr int MAX_UPDATES = 100;

}  // namespace

void hammer_forward(Extended& X, Extended& Y, const ImageHeader& header, Extended lat, Extended lon) {
  const Extended phi = deg_to_rad(lat);
  const Extended phi0 = deg_to_rad(ToExtended(header.R1));
  const Extended h = deg_to_rad(lon - ToExtended(header.R2)) * 0.5L;
  const Extended d = math::Sqrt(math::Cos(h) * math::Cos(phi) + 1.0L);
  const Extended forward_x = fp::Checked((math::Sin(h) * math::Cos(phi)) / d);
  const Extended forward_y =
      fp::Checked(math::Sin(phi) / d - math::Sin(phi0) / math::Sqrt(math::Cos(phi0) + 1.0L));
  X = forward_x;
  Y = forward_y;
}

void hammer_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                    Extended y) {
  // The current iterate lives in the outputs, in degrees, so each one is rounded to six bytes.
  store_result(latitude, START_LATITUDE);
  store_result(longitude, START_LONGITUDE);
  Extended previous_lat = 0.0L;
  Extended previous_lon = 0.0L;
  Extended fx, fy;
  hammer_forward(fx, fy, header, ToExtended(latitude), ToExtended(longitude));
  Extended ex = x - fx;
  Extended ey = y - fy;
  int updates = 0;
  while (fp::Checked(std::fabs(ex) + std::fabs(ey)) > RESIDUAL_TOLERANCE) {
    if (++updates > MAX_UPDATES) return;
    const Extended lat = ToExtended(latitude);
    const Extended lon = ToExtended(longitude);
    // Newton's method with each partial derivative replaced by the difference quotient along one axis
    // between the current iterate and the previous one.
    Extended f1x, f1y, f2x, f2y;
    hammer_forward(f1x, f1y, header, previous_lat, lon);
    hammer_forward(f2x, f2y, header, lat, previous_lon);
    const Extended d11 = fx - f1x;
    const Extended d12 = fx - f2x;
    const Extended d21 = fy - f1y;
    const Extended d22 = fy - f2y;
    const Extended det = fp::Checked(d11 * d22 - d12 * d21);
    if (std::fabs(det) < DETERMINANT_TOLERANCE) return;
    const Extended next_lat = (lat - previous_lat) * (d22 * ex - d12 * ey) / det + lat;
    const Extended next_lon = (lon - previous_lon) * (d11 * ey - d21 * ex) / det + lon;
    previous_lat = lat;
    previous_lon = lon;
    store_result(latitude, next_lat);
    store_result(longitude, next_lon);
    hammer_forward(fx, fy, header, ToExtended(latitude), ToExtended(longitude));
    ex = x - fx;
    ey = y - fy;
  }
}

}  // namespace quorvel
