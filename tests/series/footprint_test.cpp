// The footprint as GeoJSON draws it, from outlines made by hand: a ring as it is, straight runs reduced to
// their ends, a ring cut at the antimeridian, a ring closed over the pole it goes round, the rectangle of an
// image whose edges leave the earth, and places rounded the same way on every system.
#include "series/footprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Ring = std::vector<Place>;

// A ring along the edges of a longitude and latitude box, `steps` equal steps a side, in the order of an
// image's outline: west to east along the north edge, down the east edge, back along the south edge and up.
ImageOutline BoxOutline(double west, double east, double south, double north, int steps) {
  ImageOutline outline;
  for (int k = 0; k < steps; ++k) outline.ring.push_back(Place{west + (east - west) * k / steps, north});
  for (int k = 0; k < steps; ++k) outline.ring.push_back(Place{east, north - (north - south) * k / steps});
  for (int k = steps; k > 0; --k) outline.ring.push_back(Place{west + (east - west) * k / steps, south});
  for (int k = steps; k > 0; --k) outline.ring.push_back(Place{west, north - (north - south) * k / steps});
  return outline;
}

// A parallel at `latitude` walked once round the earth from `start`, `step` degrees at a time (negative:
// westwards), longitudes as PROJ gives them, in -180 to 180; every other place half a degree north or south
// of it.
ImageOutline ParallelOutline(double latitude, double start, double step) {
  ImageOutline outline;
  const int steps = static_cast<int>(std::lround(360 / std::fabs(step)));
  for (int k = 0; k < steps; ++k) {
    const double longitude = std::remainder(start + step * k, 360.0);
    outline.ring.push_back(Place{longitude, latitude + (k % 4 == 1 ? 0.5 : k % 4 == 3 ? -0.5 : 0.0)});
  }
  return outline;
}

double TwiceArea(const Ring& ring) {
  double twice = 0;
  for (std::size_t i = 0; i + 1 < ring.size(); ++i)
    twice += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
  return twice;
}

std::string Text(const Ring& ring) {
  std::string text;
  for (const Place& p : ring) text += "(" + std::to_string(p.first) + ", " + std::to_string(p.second) + ") ";
  return text;
}

struct Expected {
  std::size_t polygons;
  Bounds bbox;
  bool follows_edges;
};

// Each row: an outline, the polygons and box it must give (degrees, exact: the places are rounded to 1e-7
// and the rows' places are whole or tenths), and how every polygon must be: closed, counter-clockwise, its
// places within the box.
TEST(FootprintTest, OutlinesBecomeGeoJsonPolygons) {
  ImageOutline with_hole_in_space = BoxOutline(10, 20, -5, 5, 4);
  with_hole_in_space.ring[3].reset();
  with_hole_in_space.grid_bounds = Bounds{-70.5, 70.5, -71, 72};
  ImageOutline nothing_on_the_earth = with_hole_in_space;
  nothing_on_the_earth.grid_bounds.reset();
  ImageOutline north_cap = ParallelOutline(70, 30, -10);  // clockwise seen from above the north pole
  north_cap.north_pole_inside = true;
  ImageOutline south_cap = ParallelOutline(-65, -150, 10);
  south_cap.south_pole_inside = true;
  ImageOutline pole_unknown = ParallelOutline(70, 30, -10);
  ImageOutline far_grid = with_hole_in_space;  // a geographic grid's places, up to a turn from Greenwich
  far_grid.grid_bounds = Bounds{19.75, 360, -90, 45.25};

  const struct {
    const char* what;
    ImageOutline outline;
    std::optional<Expected> expected;
  } cases[] = {
      {"a box's densified edges: its four corners", BoxOutline(-20.5, 55, -35, 38, 16),
       Expected{1, {-20.5, 55, -35, 38}, true}},
      {"a box across the antimeridian, as PROJ gives its longitudes", BoxOutline(170, 190, -10, 10, 8),
       Expected{2, {170, -170, -10, 10}, true}},
      {"a box across the antimeridian from the west", BoxOutline(-190, -170, 40, 50, 8),
       Expected{2, {170, -170, 40, 50}, true}},
      {"longitudes 0 to 360 of a world grid: round the earth", BoxOutline(0, 360, -60, 60, 64),
       Expected{2, {-180, 180, -60, 60}, true}},
      {"a world grid of -180 to 180: one polygon", BoxOutline(-180, 180, -90, 90, 64),
       Expected{1, {-180, 180, -90, 90}, true}},
      {"a ring round the north pole, closed over it", north_cap, Expected{1, {-180, 180, 69.5, 90}, true}},
      {"a ring round the south pole, closed over it", south_cap, Expected{1, {-180, 180, -90, -64.5}, true}},
      {"a ring round a pole that is not found: the rectangle of its latitudes", pole_unknown,
       Expected{1, {-180, 180, 69.5, 70.5}, false}},
      {"edges that leave the earth: the rectangle of the grid's places", with_hole_in_space,
       Expected{1, {-70.5, 70.5, -71, 72}, false}},
      {"a grid's places beyond 180 degrees: the rectangle cut at the antimeridian", far_grid,
       Expected{2, {19.75, 0, -90, 45.25}, false}},
      {"no place on the earth: no footprint", nothing_on_the_earth, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Footprint> f = FootprintOf(c.outline);
    ASSERT_EQ(f.has_value(), c.expected.has_value());
    if (!f) continue;
    const Expected& e = *c.expected;
    EXPECT_EQ(f->polygons.size(), e.polygons);
    EXPECT_NEAR(f->bbox.west, e.bbox.west, 1e-7);
    EXPECT_NEAR(f->bbox.east, e.bbox.east, 1e-7);
    EXPECT_NEAR(f->bbox.south, e.bbox.south, 1e-7);
    EXPECT_NEAR(f->bbox.north, e.bbox.north, 1e-7);
    EXPECT_EQ(f->follows_edges, e.follows_edges);
    for (const Ring& ring : f->polygons) {
      SCOPED_TRACE(Text(ring));
      ASSERT_GE(ring.size(), 4u);
      EXPECT_EQ(ring.front(), ring.back());
      EXPECT_GT(TwiceArea(ring), 0) << "clockwise";
      for (const Place& p : ring) {
        EXPECT_GE(p.first, -180);
        EXPECT_LE(p.first, 180);
        EXPECT_GE(p.second, -90);
        EXPECT_LE(p.second, 90);
        if (f->bbox.west <= f->bbox.east) {
          EXPECT_GE(p.first, f->bbox.west);
          EXPECT_LE(p.first, f->bbox.east);
        }
        EXPECT_GE(p.second, f->bbox.south);
        EXPECT_LE(p.second, f->bbox.north);
      }
    }
  }
}

// A straight run needs only its ends, and the polygon of a box is its four corners; the pieces cut at the
// antimeridian meet it with the same latitudes on both sides.
TEST(FootprintTest, StraightRunsKeepTheirEndsAndCutsMeetAtTheAntimeridian) {
  const std::optional<Footprint> box = FootprintOf(BoxOutline(-20.5, 55, -35, 38, 16));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->polygons.front(), (Ring{{-20.5, -35}, {55, -35}, {55, 38}, {-20.5, 38}, {-20.5, -35}}));

  const std::optional<Footprint> cut = FootprintOf(BoxOutline(170, 190, -10, 10, 8));
  ASSERT_TRUE(cut && cut->polygons.size() == 2);
  EXPECT_EQ(cut->polygons[0], (Ring{{170, -10}, {180, -10}, {180, 10}, {170, 10}, {170, -10}}));
  EXPECT_EQ(cut->polygons[1], (Ring{{-180, -10}, {-170, -10}, {-170, 10}, {-180, 10}, {-180, -10}}));
}

// Places are rounded to 1e-7 degrees through their decimal text: the last bits that PROJ's arithmetic leaves
// never reach the catalogue, and a place that rounds to 0 is written without a sign.
TEST(FootprintTest, PlacesAreRoundedToATenMillionthOfADegree) {
  const struct {
    double degrees, rounded;
  } cases[] = {
      {12.345678949, 12.3456789},
      {12.345678951, 12.3456790},
      {-0.00000004, 0.0},
      {179.99999999, 180.0},
      {-33.1, -33.1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundedDegrees(c.degrees), c.rounded) << c.degrees;
    EXPECT_FALSE(std::signbit(RoundedDegrees(c.degrees)) && c.rounded == 0) << c.degrees;
  }
  // Two doubles a few units in the last place apart give the same place.
  const double place = 31.0123456789012;
  EXPECT_EQ(RoundedDegrees(place), RoundedDegrees(std::nextafter(std::nextafter(place, 90.0), 90.0)));
}

}  // namespace
}  // namespace quorvel
