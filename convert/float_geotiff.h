// A Cloud Optimized GeoTIFF of a grid of 32-bit floats that is not an image's (an anomaly of a cube, say),
// written through CogWriter: NaN is no-data; an overview pixel is the mean of the valid full-resolution
// pixels under it, computed in double and rounded once, no-data when there is none (as the GeoTIFF of
// physical values makes them). The grid is asked for tile by tile, so memory stays that of a few tiles
// whatever its size. Written whole or not at all.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "convert/cog_writer.h"
#include "convert/compression.h"
#include "convert/geokeys.h"

namespace quorvel {

struct FloatGrid {
  int width = 0, height = 0;
  // Fills `out` (width x height floats, row by row) with the grid's pixels from column x0 and row y0 on.
  std::function<void(int x0, int y0, int width, int height, std::span<float> out)> read;
};

struct FloatGeoTiffOptions {
  Compression compression = Compression::kDeflate;
  std::optional<GeoTiffPlacement> placement;  // none: a TIFF without georeferencing
  std::string description;                    // ImageDescription
  // Runs between tiles; what it raises abandons the file.
  std::function<void()> check_interrupted;
};

// Writes the grid to `path` under a temporary name beside it, renamed into place when whole (compressed tiles
// wait in a scratch file); on any failure nothing is left and an earlier file of that name stays as it was.
void WriteFloatGeoTiff(const std::string& path, const FloatGrid& grid, const FloatGeoTiffOptions& options);

}  // namespace quorvel
