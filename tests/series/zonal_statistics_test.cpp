// Which pixels a zone holds (the rule for centres on its edges, holes, rings that cross themselves, zones
// that tile a region, axes that fall), the ground area of pixels against the earth's and an equal-area map's,
// and the zones read back from GeoJSON and from shapefiles (on a path of UTF-8 characters).
#include "series/zonal_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>

#include "convert/georeference.h"
#include "platform/file.h"
#include "series/zones.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zone_files.h"

namespace quorvel {
namespace {

std::vector<double> Axis(double first, double step, int count) {
  std::vector<double> axis;
  for (int i = 0; i < count; ++i) axis.push_back(first + step * i);
  return axis;
}

// A file written through Quorvel's own, which takes UTF-8 names on every system.
void Put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  File file = File::Create(path);
  file.Write(bytes.data(), bytes.size());
  file.Close();
}

void Put(const std::string& path, const std::string& text) {
  Put(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

ZoneRing Ring(const testing::Corners& corners) {
  ZoneRing ring;
  for (const auto& [x, y] : corners) {
    ring.x.push_back(x);
    ring.y.push_back(y);
  }
  return ring;
}

// The pixels as (row, column).
std::set<std::pair<std::size_t, std::size_t>> Pixels(const std::vector<PixelSpan>& spans) {
  std::set<std::pair<std::size_t, std::size_t>> pixels;
  for (const PixelSpan& span : spans) {
    for (std::size_t c = span.first_col; c < span.end_col; ++c) pixels.insert({span.row, c});
  }
  return pixels;
}

// A grid of centres at whole numbers: x 0 to 9 by column, y 9 down to 0 by row (row r holds y = 9 - r).
TEST(PixelsInsideTest, EachRingRuleAndEdgeAsStated) {
  const std::vector<double> xs = Axis(0, 1, 10), ys = Axis(9, -1, 10);
  struct Case {
    const char* what;
    std::vector<testing::Corners> rings;
    std::set<std::pair<std::size_t, std::size_t>> expected;  // (row, column)
  };
  const auto block = [](int x0, int x1, int y0, int y1) {  // centres x0 <= x < x1, y0 <= y < y1
    std::set<std::pair<std::size_t, std::size_t>> pixels;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x)
        pixels.insert({static_cast<std::size_t>(9 - y), static_cast<std::size_t>(x)});
    }
    return pixels;
  };
  auto holed = block(1, 8, 1, 8);
  for (const auto& pixel : block(3, 5, 3, 5)) holed.erase(pixel);
  const std::vector<Case> cases = {
      {"a square with centres on its edges: its west and south edges in, its east and north edges out",
       {{{2, 3}, {5, 3}, {5, 6}, {2, 6}}},
       block(2, 5, 3, 6)},
      {"the same square walked the other way round", {{{2, 3}, {2, 6}, {5, 6}, {5, 3}}}, block(2, 5, 3, 6)},
      {"a hole, its own edges on centres: its west and south edges out of the zone",
       {{{0.5, 0.5}, {7.5, 0.5}, {7.5, 7.5}, {0.5, 7.5}}, {{3, 3}, {5, 3}, {5, 5}, {3, 5}}},
       holed},
      {"two squares of one zone that touch at a corner",
       {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}, {{3, 3}, {5, 3}, {5, 5}, {3, 5}}},
       [&] {
         auto both = block(1, 3, 1, 3);
         both.merge(block(3, 5, 3, 5));
         return both;
       }()},
      // The row of centre y meets the bow's edges at x = 0.5, y, 7 - y and 6.5: it holds the centres from
      // 0.5 to the nearer diagonal and from the farther one to 6.5, each diagonal an east edge of the one
      // triangle and a west edge of the other.
      {"a ring that crosses itself (a bow): even-odd keeps both triangles",
       {{{0.5, 0.5}, {6.5, 6.5}, {6.5, 0.5}, {0.5, 6.5}}},
       [] {
         std::set<std::pair<std::size_t, std::size_t>> bow;
         for (int y = 1; y <= 6; ++y) {
           const double near = std::min(y, 7 - y);
           for (int x = 1; x <= 6; ++x) {
             if (x < near || x >= 7 - near)
               bow.insert({static_cast<std::size_t>(9 - y), static_cast<std::size_t>(x)});
           }
         }
         return bow;
       }()},
      {"a zone beyond the grid", {{{20, 20}, {30, 20}, {30, 30}}}, {}},
      {"a zone between centres", {{{2.2, 2.2}, {2.8, 2.2}, {2.8, 2.8}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zone zone{"z", {}};
    for (const testing::Corners& ring : c.rings) zone.rings.push_back(Ring(ring));
    EXPECT_EQ(Pixels(PixelsInside(zone, xs, ys)), c.expected);
  }
}

// Zones that share their borders, slanted ones among them, take every pixel of the region they tile once:
// none twice, none left out; also when the x of the columns falls and the y of the rows rises.
TEST(PixelsInsideTest, ZonesThatTileARegionTakeEachPixelOnce) {
  for (const bool falling : {false, true}) {
    SCOPED_TRACE(falling ? "x falling, y rising" : "x rising, y falling");
    const std::vector<double> xs = falling ? Axis(9.9, -0.1, 100) : Axis(0, 0.1, 100);
    const std::vector<double> ys = falling ? Axis(0, 0.1, 100) : Axis(9.9, -0.1, 100);
    // Four zones about the point (4.3, 5.7), a pixel's centre, their slanted borders running from it to the
    // corners beyond the region.
    const double cx = 4.3, cy = 5.7;
    const std::vector<testing::Corners> zones = {
        {{-1, -1}, {11, -1}, {cx, cy}},
        {{11, -1}, {11, 11}, {cx, cy}},
        {{11, 11}, {-1, 11}, {cx, cy}},
        {{-1, 11}, {-1, -1}, {cx, cy}},
    };
    std::map<std::pair<std::size_t, std::size_t>, int> taken;
    for (const testing::Corners& ring : zones) {
      for (const auto& pixel : Pixels(PixelsInside(Zone{"z", {Ring(ring)}}, xs, ys))) ++taken[pixel];
    }
    EXPECT_EQ(taken.size(), 100u * 100u);
    for (const auto& [pixel, count] : taken) {
      EXPECT_EQ(count, 1) << "pixel " << pixel.first << ", " << pixel.second;
    }
  }
}

// The ground areas: the cells of a geographic grid of one degree add up to the ellipsoid's whole surface
// (WGS 84: 510065621.724 km^2, from its authalic radius 6371007.181 m); a pixel of an equal-area map has the
// area of its square on the map, whatever its place.
TEST(PixelAreasTest, AddUpToTheEarthAndKeepAnEqualAreaMapsAreas) {
  const PixelAreas geographic("+proj=longlat +datum=WGS84 +no_defs +type=crs", 1);
  EXPECT_TRUE(geographic.ByRow());
  long double total = 0;
  for (int row = 0; row < 180; ++row) total += 360 * *geographic(0.5, 89.5 - row, 1, 1);
  const long double authalic = 6371007.1809L;
  const long double surface = 4 * std::numbers::pi_v<long double> * authalic * authalic;
  EXPECT_NEAR(static_cast<double>(total / surface), 1.0, 1e-10) << "the surface, to 1e-10";

  const PixelAreas equal_area("+proj=laea +lat_0=45 +lon_0=10 +R=6370997 +units=m +no_defs +type=crs", 1);
  EXPECT_FALSE(equal_area.ByRow());
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {2.5e6, -1.5e6}, {-4e6, 3e6}}) {
    for (const double size : {1000.0, 10000.0}) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y) + ", pixels of " + std::to_string(size) +
                   " m");
      const std::optional<double> area = equal_area(x, y, size, size);
      ASSERT_TRUE(area);
      EXPECT_NEAR(*area / (size * size), 1.0, 1e-5) << "to 1e-5 of the area";
    }
  }
  // A corner beyond the map (outside the azimuthal map's disc) has no area.
  EXPECT_FALSE(equal_area(2.1e7, 0, 1000, 1000));
}

TEST(ZonesTest, GeoJsonAndAShapefileOfTheSameZonesReadAlike) {
  testing::TempDir dir;
  const testing::Corners outer = {{20.1, 40.1}, {20.9, 40.1}, {20.9, 40.9}, {20.1, 40.9}};
  const testing::Corners hole = {{20.4, 40.4}, {20.4, 40.6}, {20.6, 40.6}, {20.6, 40.4}};
  const testing::Corners island = {{21.1, 40.1}, {21.5, 40.1}, {21.3, 40.5}};
  const std::vector<testing::TestZone> zones = {{"Gölbaşı", {{outer, hole}, {island}}}, {"Ring", {{outer}}}};
  // A folder whose name is not ASCII: shapelib opens its files through Quorvel's own, in UTF-8 on every
  // system.
  const std::string folder = dir / "zonés";
  std::filesystem::create_directories(std::filesystem::u8path(folder));
  Put(folder + "/z.geojson", testing::GeoJsonOf(zones));
  for (const auto& [extension, bytes] : testing::ShapefileOf(zones, testing::kWgs84Prj))
    Put(folder + "/z" + extension, bytes);
  for (const char* file : {"/z.geojson", "/z.shp"}) {
    SCOPED_TRACE(file);
    const ZoneFile read = ReadZones(folder + file, std::nullopt);
    ASSERT_EQ(read.zones.size(), 2u);
    EXPECT_EQ(read.zones[0].name, "Gölbaşı");
    EXPECT_EQ(read.zones[1].name, "Ring");
    ASSERT_EQ(read.zones[0].rings.size(), 3u);  // outer, hole, island: the closing corner not kept twice
    EXPECT_EQ(read.zones[0].rings[1].x, (std::vector<double>{20.4, 20.4, 20.6, 20.6}));
    EXPECT_EQ(read.zones[0].rings[2].y, (std::vector<double>{40.1, 40.1, 40.5}));
    EXPECT_EQ(read.crs.empty(), std::string(file) == "/z.geojson");
  }
  EXPECT_EQ(ReadZones(folder + "/z.shp", "name").zones[1].name, "Ring");  // a field in any case
  // Without a name, a zone is named by its number.
  Put(folder + "/n.json",
      "{\"type\": \"Feature\", \"properties\": null, \"geometry\": {\"type\": \"Polygon\", "
      "\"coordinates\": [[[20, 40], [21, 40], [21, 41], [20, 40]]]}}");
  EXPECT_EQ(ReadZones(folder + "/n.json", std::nullopt).zones.at(0).name, "1");
  EXPECT_THROW(ReadZones(folder + "/n.txt", std::nullopt), ZonesError);
}

}  // namespace
}  // namespace quorvel
