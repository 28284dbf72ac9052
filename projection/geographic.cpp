// The geographic grid (code 3): the plane is latitude and longitude itself, in degrees, shifted so that the
// plane origin lies at (R1, R2).
#include "image/image_header.h"
#include "projection/projection_math.h"
#include "projection/projectn.h"

namespace quorvel {

void geographic_inverse(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header, Extended x,
                        Extended y) {
  store_result(longitude, ToExtended(header.R2) + x);
  store_result(latitude, ToExtended(header.R1) + y);
}

}  // namespace quorvel
