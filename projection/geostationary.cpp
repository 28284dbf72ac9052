// The view of a satellite in geostationary orbit (code 5): each pixel is a line of sight given by two viewing
// angles, intersected with the Earth ellipsoid in the Earth-centred frame (X towards the satellite, Y east,
// Z north, kilometres); the nearer root of the line-ellipsoid quadratic is the point seen.
#include <cmath>

#include "image/image_header.h"
#include "platform/extended_math.h"
#include "projection/projection_math.h"
#include "projection/projectn.h"

namespace quorvel {

namespace {

// The satellite's own rounded constants, not pi/180 or RADIANS_PER_DEGREE: 57.296083 is 1 / 0.0174532 to
// eight digits, and the results depend on both to the last bit.
constexpr Extended VIEW_RADIANS_PER_DEGREE = 0.0174532L;
constexpr Extended VIEW_DEGREES_PER_RADIAN = 57.296083L;
constexpr Extended SATELLITE_DISTANCE = 42164.0L;    // km from the Earth's centre
constexpr Extended EQUATORIAL_RADIUS = 6378.155L;    // km
constexpr Extended POLAR_RADIUS = 6356.7518L;        // km
constexpr Extended AXIS_RATIO = 1.003367L;           // equatorial over polar radius
constexpr Extended AXIS_RATIO_LESS_ONE = 0.003367L;  // the same less 1, as the intersection forms the ratio
constexpr Extended DISTANCE_RATIO_SQUARED = 43.70121L;  // (SATELLITE_DISTANCE / EQUATORIAL_RADIUS)^2

}  // namespace

void geostationary_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header,
                           Extended x, Extended y) {
  const Extended a = -x * VIEW_RADIANS_PER_DEGREE;  // negated here, and back again in Y below
  const Extended b = y * VIEW_RADIANS_PER_DEGREE;
  const Extended ta = tan_of(a);
  const Extended tb = tan_of(b);
  const Extended m = (square(ta) + 1.0L) * (square(AXIS_RATIO_LESS_ONE + 1.0L) * square(tb) + 1.0L);
  const Extended d = DISTANCE_RATIO_SQUARED - (DISTANCE_RATIO_SQUARED - 1.0L) * m;
  // A line of sight that misses the Earth has d < 0; its absolute value yields a point off the Earth.
  const Extended t = (SATELLITE_DISTANCE - EQUATORIAL_RADIUS * math::Sqrt(std::fabs(d))) / m;
  const Extended px = SATELLITE_DISTANCE - t;
  const Extended py = -(t * ta);
  const Extended pz = t * tb / math::Cos(a);
  const Extended beta = asin_of(pz / POLAR_RADIUS);  // parametric latitude
  store_result(latitude, std::atan(tan_of(beta) * AXIS_RATIO) * VIEW_DEGREES_PER_RADIAN);
  store_result(longitude, std::atan(py / px) * VIEW_DEGREES_PER_RADIAN);
  store_result(latitude, ToExtended(latitude) + ToExtended(header.R1));
  store_result(longitude, ToExtended(longitude) + ToExtended(header.R2));
}

}  // namespace quorvel
