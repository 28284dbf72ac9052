// Our own check of a Cloud Optimized GeoTIFF's layout, read straight from the file's bytes: every IFD first,
// then the tile offset and byte-count arrays, then the tile data from the smallest overview to the full
// resolution, each level's tiles in order and back to back up to the end of the file.
#pragma once

#include <string>

namespace quorvel::testing {

// An empty text when the file is laid out so; otherwise what is out of place.
std::string CogLayoutFault(const std::string& path);

}  // namespace quorvel::testing
