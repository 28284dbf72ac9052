// The Lambert conformal conic with two standard parallels on an ellipsoid: the conic helpers and the set-up
// that derives the cone's constants. lamcc_inverse itself is declared with the other routines in projectn.h.
#pragma once

#include "image/six_byte_real.h"

namespace quorvel {

// The conformal function t = tan(PI/4 - phi/2) / ((1 - e sin phi) / (1 + e sin phi))^(e/2), for the
// eccentricity e and a latitude phi in radians.
Extended conformal_t(Extended e, Extended phi);

// m = cos phi / sqrt(1 - e^2 sin^2 phi): the radius of the parallel phi (radians) in units of the semi-major
// axis.
Extended parallel_radius_factor(Extended e, Extended phi);

// The cone's constants for the latitude of origin and the two standard parallels (degrees) on the ellipsoid
// of eccentricity e with semi-major axis CLARKE_A_KM: the cone constant n, the scale value F and the radius
// rho0 of the origin's parallel in kilometres. n, F and rho0 are negative for a cone whose standard parallels
// lie south of the equator. Raises InvalidOperationError for equal standard parallels (n = 0/0) and
// DivisionByZeroError for standard parallels symmetric about the equator (n = 0); the outputs are written
// only when all three are computed.
void lamcc_setup(Extended& n, Extended& F, Extended& rho0, Extended origin_latitude, Extended parallel1,
                 Extended parallel2, Extended e);

}  // namespace quorvel
