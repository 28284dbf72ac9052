/*
 * Maps a projection code to a readable name through one switch, with a fallback text instead of an
 * error.
 */
#include "projection/projection_names.h"

namespace quorvel {

std::string ProjectionName(int projection_code) {
  switch (projection_code) {
    case 0:
    case 7: return "no projection (every pixel at latitude 0, longitude 0)";
    case 2: return "Hammer equal-area";
    case 3: return "geographic grid (latitude and longitude)";
    case 4: return "Lambert conformal conic (Clarke 1866)";
    case 5: return "geostationary satellite view";
    case 6: return "Lambert azimuthal equal-area (sphere)";
    case 8: return "Albers equal-area conic (Clarke 1866)";
    case 9: return "Goode homolosine";
    // Code 1 lands here, as does anything below 0 or above 9.
    default: return "unknown";
  }
}

}  // namespace quorvel
