// An image's footprint as GeoJSON draws it (RFC 7946): polygons in longitude and latitude, cut at the
// antimeridian, closed over a pole the outline goes round, with the box of their extremes. Made from the
// outline that the coordinate system gives (convert/georeference.h: ImageOutline).
#pragma once

#include <optional>
#include <vector>

#include "convert/georeference.h"

namespace quorvel {

struct Footprint {
  // One polygon, or two where the outline crosses the antimeridian (the part west of it, then the part east
  // of it); each an outer ring, counter-clockwise, its first place repeated at its end. Degrees rounded to
  // 1e-7 (about 1 cm), so that PROJ's last bits, which differ between the C libraries of Linux and Windows,
  // never reach the text.
  std::vector<std::vector<Place>> polygons;
  // The extremes of the polygons' places; west greater than east where they cross the antimeridian, -180 to
  // 180 where they go round the earth.
  Bounds bbox{};
  // False when the polygon is the rectangle of `bbox`: the image's edges leave the earth, and its places on
  // the earth were taken from a grid over the image (ImageOutline::grid_bounds).
  bool follows_edges = true;
};

// The footprint of `outline`: the ring of its edges where each of its points has a place, otherwise the
// rectangle of its grid's bounds; nothing when no place of the image is on the earth. A ring that goes once
// round a pole is closed along the antimeridian and that pole's parallel (the pole that ImageOutline finds
// on the image; without one, the rectangle of the ring's extremes in latitude from -180 to 180).
std::optional<Footprint> FootprintOf(const ImageOutline& outline);

// `degrees` rounded to 1e-7, as the footprint's places are, through its decimal text (exact on every system).
double RoundedDegrees(double degrees);

}  // namespace quorvel
