// The projections by the names people know them by, for front ends that describe an image.
#pragma once

#include <string>

namespace quorvel {

// The name of the projection of a header's projection code ("Lambert conformal conic"); the valid codes
// without a projection (0 and 7) say that every pixel maps to latitude 0, longitude 0; any other code reads
// "unknown".
std::string ProjectionName(int projection_code);

}  // namespace quorvel
