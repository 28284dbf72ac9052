// Goode's interrupted homolosine (code 9): the zone helpers of goode_inverse.
#pragma once

#include <cstdint>

#include "image/six_byte_real.h"

namespace quorvel {

// The zone, 0 to 11, of the plane point with v = y / R and u = x / R (R the sphere's radius). The limits are
// radians: 0.711 is the parallel of about 40 deg 44', the u limits are -40, -100, -20 and 80 degrees. A point
// on a limit belongs to the band or column whose condition holds with equality; columns are tried left to
// right.
//
//                                 u <= -0.698131700798 | otherwise
//   v >= 0.710987989993                     0          |     2        Mollweide
//   0 <= v < 0.710987989993                 1          |     3        sinusoidal
//
//                          u <= -1.74532925199 | u <= -0.349065850399 | u <= 1.3962634016 | otherwise
//   -0.710987989993 <= v < 0        4          |          5           |         8         |     9 sinusoidal
//   v < -0.710987989993             6          |          7           |        10         |    11 Mollweide
std::uint8_t goode_zone(Extended v, Extended u) noexcept;

// The zone's central meridian in radians: -100 degrees for zones 0 and 1, 30 for 2 and 3, -160 for 4 and 6,
// -60 for 5 and 7, 20 for 8 and 10, 140 for 9 and 11 (as rounded decimals); 0 for a zone above 11.
Extended goode_zone_meridian(std::uint8_t zone) noexcept;

}  // namespace quorvel
