// Goode's interrupted homolosine on a sphere of radius 6370997 metres (code 9), the world map of twelve
// zones: sinusoidal between the parallels of about 40 deg 44', Mollweide shifted to meet it towards the
// poles, each zone about its own central meridian (Snyder, "An Album of Map Projections", USGS 1453).
#include "projection/goode.h"

#include <cmath>

#include "image/image_header.h"
#include "platform/extended_math.h"
#include "platform/fp.h"
#include "projection/projection_math.h"
#include "projection/projectn.h"

namespace quorvel {

namespace {

constexpr Extended SPHERE_RADIUS = 6370997.0L;  // metres, the plane unit
// y / R of the parallels where the sinusoidal zones meet the Mollweide ones.
constexpr Extended HOMOLOSINE_PARALLEL = 0.710987989993L;
// Longitudes in radians, rounded to twelve digits; some are zone limits (in x / R and in longitude), some
// central meridians, some both.
constexpr Extended WEST_160 = -2.79252680319L;
constexpr Extended WEST_100 = -1.74532925199L;
constexpr Extended WEST_60 = -1.0471975512L;
constexpr Extended WEST_40 = -0.698131700798L;
constexpr Extended WEST_20 = -0.349065850399L;
constexpr Extended EAST_20 = 0.349065850399L;
constexpr Extended EAST_30 = 0.523598775598L;
constexpr Extended EAST_80 = 1.3962634016L;
constexpr Extended EAST_140 = 2.44346095279L;
// The Mollweide zones, shifted by this many R towards the equator to meet the sinusoidal ones, with their
// scales sqrt 2 (as written) on y and 2 sqrt 2 / pi on x.
constexpr Extended MOLLWEIDE_SHIFT = 0.0528035274542L;
constexpr Extended MOLLWEIDE_Y_SCALE = 1.4142135623731L;
constexpr Extended MOLLWEIDE_X_SCALE = 0.900316316158L;

struct GoodeZone {
  Extended meridian;
  bool mollweide;
  // Longitudes outside [lowest, highest] lie in an interruption of the map or beyond its edge.
  Extended lowest;
  Extended highest;
};

constexpr GoodeZone kZones[] = {
    {WEST_100, true, -PI, WEST_40},       // 0
    {WEST_100, false, -PI, WEST_40},      // 1
    {EAST_30, true, WEST_40, PI},         // 2
    {EAST_30, false, WEST_40, PI},        // 3
    {WEST_160, false, -PI, WEST_100},     // 4
    {WEST_60, false, WEST_100, WEST_20},  // 5
    {WEST_160, true, -PI, WEST_100},      // 6
    {WEST_60, true, WEST_100, WEST_20},   // 7
    {EAST_20, false, WEST_20, EAST_80},   // 8
    {EAST_140, false, EAST_80, PI},       // 9
    {EAST_20, true, WEST_20, EAST_80},    // 10
    {EAST_140, true, EAST_80, PI},        // 11
};
constexpr std::uint8_t kZoneCount = sizeof kZones / sizeof kZones[0];

void reject(SixByteReal& latitude, SixByteReal& longitude) {
  store_result(latitude, OUTSIDE_MAP);
  store_result(longitude, OUTSIDE_MAP);
}

}  // namespace

std::uint8_t goode_zone(Extended v, Extended u) noexcept {
  if (v >= HOMOLOSINE_PARALLEL) return u <= WEST_40 ? 0 : 2;
  if (v >= 0.0L) return u <= WEST_40 ? 1 : 3;
  const std::uint8_t column = u <= WEST_100 ? 0 : u <= WEST_20 ? 1 : u <= EAST_80 ? 4 : 5;
  return static_cast<std::uint8_t>((v >= -HOMOLOSINE_PARALLEL ? 4 : 6) + column);
}

Extended goode_zone_meridian(std::uint8_t zone) noexcept {
  return zone < kZoneCount ? kZones[zone].meridian : 0.0L;
}

void goode_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& /*header*/, Extended x,
                   Extended y) {
  store_result(latitude, OUTSIDE_MAP);
  store_result(longitude, OUTSIDE_MAP);
  const Extended v = y / SPHERE_RADIUS;
  const Extended u = x / SPHERE_RADIUS;
  fp::Check();
  const std::uint8_t zone = goode_zone(v, u);
  const GoodeZone& z = kZones[zone];
  const Extended meridian = goode_zone_meridian(zone);
  const Extended x_zone = x - SPHERE_RADIUS * meridian;
  // Latitude and longitude pass through the outputs in radians, rounded to six bytes at each store.
  if (!z.mollweide) {
    store_result(latitude, v);
    const Extended phi = ToExtended(latitude);
    store_result(longitude, wrap_longitude(meridian + x_zone / (SPHERE_RADIUS * math::Cos(phi))));
  } else {
    const Extended s = sign_of(y);
    const Extended arg = (y + s * (MOLLWEIDE_SHIFT * SPHERE_RADIUS)) / (MOLLWEIDE_Y_SCALE * SPHERE_RADIUS);
    fp::Check();
    if (std::fabs(arg) > 1.0L) return reject(latitude, longitude);  // above or below the map
    const Extended theta = asin_of(arg);
    store_result(longitude, meridian + x_zone / (MOLLWEIDE_X_SCALE * SPHERE_RADIUS * math::Cos(theta)));
    if (ToExtended(longitude) < -PI) return reject(latitude, longitude);
    store_result(latitude, asin_of((math::Sin(2.0L * theta) + 2.0L * theta) / PI));
  }
  const Extended lambda = ToExtended(longitude);
  if (lambda < z.lowest || lambda > z.highest) return reject(latitude, longitude);
  store_result(longitude, ToExtended(longitude) / RADIANS_PER_DEGREE);
  store_result(latitude, ToExtended(latitude) / RADIANS_PER_DEGREE);
}

}  // namespace quorvel
