/*
 * Converts a pixel position to latitude and longitude by scaling it to plane coordinates, then
 * calling the inverse routine a table lists for the header's projection code.
 */
#include "projection/projectn.h"

#include "platform/fp.h"
#include "projection/projection_math.h"

namespace quorvel {

namespace {

struct ProjectionEntry {
  int code;
  InverseProjection inverse;
};

// The one place that names the projection codes. Codes 0, 1, 7 and 10 to 255 have no projection.
constexpr ProjectionEntry kProjections[] = {
    {2, hammer_inverse}, {3, geographic_inverse}, {4, lamcc_inverse}, {5, geostationary_inverse},
    {6, lamaz_inverse},  {8, albers_inverse},     {9, goode_inverse},
};

}  // namespace

InverseProjection inverse_projection_for(int projection_code) noexcept {
  for (const ProjectionEntry& entry : kProjections) {
    if (entry.code == projection_code) return entry.inverse;
  }
  // pixel_to_latlon takes this null as the cue to store zeros.
  return nullptr;
}

void pixel_to_latlon(SixByteReal& latitude, SixByteReal& longitude, const ImageHeader& header,
                     const SixByteReal& row, const SixByteReal& column) {
  // Drops faults left by earlier code, which store_result would otherwise report as this pixel's.
  fp::Clear();
  const Extended r = ToExtended(row);
  const Extended c = ToExtended(column);
  const Extended x = ToExtended(header.R5) * (c - ToExtended(header.R3));
  const Extended y = ToExtended(header.R6) * (ToExtended(header.R4) - r);
  if (const InverseProjection inverse = inverse_projection_for(header.ProjectionCode)) {
    inverse(latitude, longitude, header, x, y);
    return;
  }
  // Even for a constant, store_result raises a fault left by the x and y arithmetic above.
  store_result(latitude, 0.0L);
  store_result(longitude, 0.0L);
}

}  // namespace quorvel
