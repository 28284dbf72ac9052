// The Hammer equal-area world projection (code 2): its forward formula, which hammer_inverse inverts.
#pragma once

#include "image/image_header.h"
#include "image/six_byte_real.h"

namespace quorvel {

// The plane point (X, Y) of latitude `lat` and longitude `lon` (degrees), unrounded. The Hammer coordinates
// without their factors 2 sqrt 2 on X and sqrt 2 on Y and without a radius, so that with R1 = 0 the sphere
// fills the unit disc; Y is shifted to put latitude R1 at 0, and R2 is the central meridian:
//   h = deg_to_rad(lon - R2) * 0.5,   D = sqrt(cos h cos lat + 1),
//   X = sin h cos lat / D,            Y = sin lat / D - sin R1 / sqrt(cos R1 + 1).
// Raises DivisionByZeroError where cos h cos lat = -1, and for every point when R1 is +-180.
void hammer_forward(Extended& X, Extended& Y, const ImageHeader& header, Extended lat, Extended lon);

}  // namespace quorvel
