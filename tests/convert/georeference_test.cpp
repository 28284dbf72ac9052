// Every projection code with a coordinate system, converted in the standard form: for a grid of pixels, the
// place the .hdr and the .prj give (read back through PROJ) against PROJ's inverse of the pixel's exact plane
// coordinates under a definition written here by hand, and against the image's own routine (PixelToMap)
// where that routine has no quirk in the region.
#include "convert/georeference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>

#include "convert/IdaImg.h"
#include "convert/standard_bil.h"
#include "projection/projectn.h"
#include "tests/projection/conic_forward.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;

// The .hdr's keyword lines as numbers.
std::map<std::string, double> HeaderValues(const std::string& path) {
  std::istringstream in(testing::ReadFileText(path));
  std::map<std::string, double> values;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key;
    double value;
    if (words >> key >> value) values[key] = value;
  }
  return values;
}

struct Case {
  const char* name;
  int code;
  std::int16_t rows, cols;
  long double r[8];
  // The exact plane in metres (or degrees), as a PROJ definition on the routine's own figure of the earth,
  // and the factor from the header's plane unit to it (added offset for the Hammer map's shifted y).
  const char* exact_definition;
  long double unit, y_offset;
  // Against PixelToMap, degrees; 0: not compared (the routine's quirk, named in the row).
  double component_tolerance;
};

// The routine's Hammer plane is shifted so that (R1, R2) lies at its origin: the shift, in the routine's
// unit.
long double HammerShift(long double r1) {
  const long double phi0 = r1 * 0.01745329251994L;
  return std::sin(phi0) / std::sqrt(std::cos(phi0) + 1.0L);
}

TEST(GeoreferenceTest, PixelsLandWhereTheImagesOwnPlanePutsThem) {
  constexpr long double kPi = std::numbers::pi_v<long double>;
  const long double kSqrt2 = std::numbers::sqrt2_v<long double>;
  const Case cases[] = {
      {"geographic",
       3,
       41,
       61,
       {50, -10, 0, 0, 0.25L, 0.25L, 0, 0},
       "+proj=longlat +datum=WGS84 +type=crs",
       1,
       0,
       1e-9},
      // A 1000 km square about 23 N 96 W; the routine stops its latitude iteration at 1e-5 radians.
      {"Lambert conformal conic",
       4,
       41,
       41,
       {23, -96, 20, 20, 50, 50, 33, 45},
       "+proj=lcc +lat_0=23 +lon_0=-96 +lat_1=33 +lat_2=45 +a=6378206.4 +e=0.08227185 +type=crs",
       1000,
       0,
       2e-5},
      {"Lambert conformal conic, southern",
       4,
       41,
       41,
       {-23, 150, 20, 20, 50, 50, -33, -45},
       "+proj=lcc +lat_0=-23 +lon_0=150 +lat_1=-33 +lat_2=-45 +a=6378206.4 +e=0.08227185 +type=crs",
       1000,
       0,
       2e-5},
      {"Albers equal-area conic",
       8,
       41,
       41,
       {23, -96, 20, 20, 50000, 50000, 29.5L, 45.5L},
       "+proj=aea +lat_0=23 +lon_0=-96 +lat_1=29.5 +lat_2=45.5 +a=6378206.4 +e=0.08227185 +type=crs",
       1,
       0,
       1e-5},
      // Within 90 degrees of the centre, where the routine's one-argument arctangent is right.
      {"Lambert azimuthal, Europe",
       6,
       41,
       41,
       {45, 10, 20, 20, 100000, 100000, 0, 0},
       "+proj=laea +lat_0=45 +lon_0=10 +R=6370997 +type=crs",
       1,
       0,
       1e-7},
      // The whole hemisphere and beyond: past 90 degrees from the centre the routine mirrors the longitude.
      {"Lambert azimuthal, hemisphere (routine mirrors beyond 90 degrees)",
       6,
       41,
       41,
       {0, 20, 20, 20, 600000, 600000, 0, 0},
       "+proj=laea +lat_0=0 +lon_0=20 +R=6370997 +type=crs",
       1,
       0,
       0},
      // The full disc, corners in space; the routine's rounded constants (0.0174532, 57.296083, 1.003367)
      // keep it within about 6e-4 degrees of the exact view, the most near the Earth's edge.
      {"geostationary, full disc",
       5,
       41,
       41,
       {0, 40, 20, 20, 0.45L, 0.45L, 0, 0},
       "+proj=geos +h=35785845 +lon_0=40 +a=6378155 +b=6356751.8 +type=crs",
       kPi / 180 * 35785845.0L,
       0,
       1e-3},
      // PROJ places some points just inside the interruptions that the routine rejects (OUTSIDE_MAP): only
      // the points the routine places are compared with it.
      {"Goode, whole world",
       9,
       37,
       73,
       {0, 0, 36, 18, 550000, 550000, 0, 0},
       "+proj=igh +R=6370997 +type=crs",
       1,
       0,
       1e-6},
      {"Hammer",
       2,
       41,
       81,
       {0, 0, 40, 20, 0.0125L, 0.025L, 0, 0},
       "+proj=hammer +R=6370997 +type=crs",
       2 * kSqrt2 * 6370997.0L,
       0,
       1e-5},
      {"Hammer, shifted origin",
       2,
       41,
       81,
       {10, 20, 40, 20, 0.0125L, 0.025L, 0, 0},
       "+proj=hammer +lon_0=20 +R=6370997 +type=crs",
       2 * kSqrt2 * 6370997.0L,
       HammerShift(10),
       1e-5},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TestImage image;
    image.kind = 0;
    image.projection_code = static_cast<std::uint8_t>(c.code);
    image.rows = c.rows;
    image.cols = c.cols;
    for (int i = 0; i < 8; ++i) image.Real(i + 1, c.r[i]);
    image.WriteTo(dir / "in.img");
    TIdaImg component(nullptr);
    ASSERT_TRUE(ConvertToStandardBil(dir / "in.img", dir / "out.bil", component));

    const std::string prj = testing::ReadFileText(dir / "out.prj");
    const Georeference place = GeoreferenceOf(component.Header());
    ASSERT_TRUE(place.crs);
    EXPECT_EQ(prj, place.crs->PrjText());
    EXPECT_TRUE(EquivalentCrs(prj, place.crs->wkt2)) << prj;
    // The .prj is ESRI's form except for the Hammer map, which PROJ cannot write in it.
    EXPECT_EQ(prj.starts_with("PROJCRS["), c.code == 2) << prj;

    const std::map<std::string, double> hdr = HeaderValues(dir / "out.hdr");
    const GeographicInverse from_prj(prj), exact(c.exact_definition);
    const long double y_scale = c.code == 2 ? c.unit / 2 : c.unit;  // Hammer: sqrt 2 on y, 2 sqrt 2 on x
    const long double r3 = ToExtended(image.r[2]), r4 = ToExtended(image.r[3]);
    const long double r5 = ToExtended(image.r[4]), r6 = ToExtended(image.r[5]);
    int compared = 0;
    for (int row = 0; row < c.rows; row += 4) {
      for (int column = 0; column < c.cols; column += 4) {
        SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
        const auto from_header =
            from_prj(hdr.at("ULXMAP") + column * hdr.at("XDIM"), hdr.at("ULYMAP") - row * hdr.at("YDIM"));
        const long double plane_x = r5 * (column - r3), plane_y = r6 * (r4 - row);
        const double x = static_cast<double>(c.code == 3 ? c.r[1] + plane_x : c.unit * plane_x);
        const double y =
            static_cast<double>(c.code == 3 ? c.r[0] + plane_y : y_scale * (plane_y + c.y_offset));
        const auto expected = exact(x, y);
        ASSERT_EQ(from_header.has_value(), expected.has_value());
        if (!expected) continue;  // off the map: in space, or in an interruption
        ++compared;
        EXPECT_NEAR(from_header->first, expected->first, 1e-6);
        EXPECT_NEAR(from_header->second, expected->second, 1e-6);
        if (c.component_tolerance == 0) continue;
        double longitude, latitude;
        component.PixelToMap(column, row, longitude, latitude);
        if (c.code == 9 && longitude == OUTSIDE_MAP && latitude == OUTSIDE_MAP) continue;
        EXPECT_NEAR(longitude, expected->first, c.component_tolerance);
        EXPECT_NEAR(latitude, expected->second, c.component_tolerance);
      }
    }
    EXPECT_GT(compared, 20);
  }
}

TEST(GeoreferenceTest, HeadersWithoutACoordinateSystemSayWhy) {
  const struct {
    const char* name;
    int code;
    long double r1, r5, r7, r8;
    const char* why;
  } cases[] = {
      {"a geostationary latitude offset", 5, 5, 0.1L, 0, 0, "the geostationary view has a latitude offset"},
      {"equal standard parallels", 4, 23, 1, 33, 33, "the standard parallels are equal or symmetric"},
      {"symmetric standard parallels", 8, 0, 1000, 30, -30, "the standard parallels are equal or symmetric"},
      {"a zero pixel size", 3, 0, 0, 0, 0, "the pixel size R5 or R6 is zero"},
      {"a code without a projection", 0, 0, 1, 0, 0, "projection code 0 has no coordinate system"},
      {"a Hammer origin at 180 degrees", 2, 180, 0.01L, 0, 0, "has no plane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageHeader h;
    h.ProjectionCode = static_cast<std::uint8_t>(c.code);
    h.R1 = testing::Six(c.r1);
    h.R5 = h.R6 = testing::Six(c.r5);
    h.R7 = testing::Six(c.r7);
    h.R8 = testing::Six(c.r8);
    const Georeference place = GeoreferenceOf(h);
    EXPECT_FALSE(place.crs);
    EXPECT_FALSE(place.transform);
    EXPECT_NE(place.why_none.find(c.why), std::string::npos) << place.why_none;
    EXPECT_FALSE(CrsNameOf(h)) << "a name for a header without a coordinate system";
  }
}

// A run's cache makes each coordinate system once and hands out the same one PROJ makes without it; images
// that differ in what decides the system get their own.
TEST(GeoreferenceTest, ACacheMakesEachCoordinateSystemOnce) {
  CrsCache cache;
  int made = 0;
  const auto make = [&made] {
    ++made;
    return CrsCache::Entry{};
  };
  cache.Get("a", make);
  cache.Get("a", make);
  cache.Get("b", make);
  EXPECT_EQ(made, 2);

  const auto conic = [](long double r7, long double r3) {
    ImageHeader h;
    h.ProjectionCode = 4;
    h.R1 = testing::Six(23);
    h.R2 = testing::Six(-96);
    h.R3 = testing::Six(r3);
    h.R5 = h.R6 = testing::Six(2);
    h.R7 = testing::Six(r7);
    h.R8 = testing::Six(45);
    return h;
  };
  CrsCache crs_cache;
  for (const ImageHeader& h : {conic(33, 10), conic(33, 20), conic(30, 10), conic(33, 10)}) {
    const Georeference cached = GeoreferenceOf(h, &crs_cache), fresh = GeoreferenceOf(h);
    ASSERT_TRUE(cached.crs && fresh.crs);
    EXPECT_EQ(cached.crs->wkt2, fresh.crs->wkt2);
    EXPECT_EQ(cached.crs->PrjText(), fresh.crs->PrjText());
    EXPECT_EQ(cached.transform->centre_x, fresh.transform->centre_x);  // the transform is the image's own
    EXPECT_EQ(CrsNameOf(h), fresh.crs->name);
  }
  EXPECT_NE(GeoreferenceOf(conic(30, 10), &crs_cache).crs->wkt2,
            GeoreferenceOf(conic(33, 10), &crs_cache).crs->wkt2);
}

// The method and its parameters, for writers that describe the CRS themselves.
TEST(GeoreferenceTest, TheMethodCarriesItsParameters) {
  ImageHeader h;
  h.ProjectionCode = 4;
  h.R1 = testing::Six(23);
  h.R2 = testing::Six(-96);
  h.R5 = h.R6 = testing::Six(2);
  h.R3 = testing::Six(10);
  h.R4 = testing::Six(5);
  h.R7 = testing::Six(33);
  h.R8 = testing::Six(45);
  const Georeference place = GeoreferenceOf(h);
  ASSERT_TRUE(place.crs);
  const ProjectionMethod& m = place.crs->method;
  EXPECT_EQ(m.kind, MethodKind::kLambertConformalConic);
  EXPECT_EQ(m.latitude_of_origin, 23);
  EXPECT_EQ(m.central_meridian, -96);
  EXPECT_EQ(m.standard_parallel_1, 33);
  EXPECT_EQ(m.standard_parallel_2, 45);
  EXPECT_EQ(m.figure.semi_major_m, 6378206.4);
  EXPECT_NEAR(m.figure.inverse_flattening, 294.9787285, 1e-6);
  // Kilometres become metres, exactly: 2 km a pixel, the origin at column 10, row 5.
  EXPECT_EQ(place.transform->dx, 2000);
  EXPECT_EQ(place.transform->dy, 2000);
  EXPECT_EQ(place.transform->centre_x, -20000);
  EXPECT_EQ(place.transform->centre_y, 10000);
  EXPECT_EQ(place.transform->x0, -21000);
  EXPECT_EQ(place.transform->y0, 11000);
  EXPECT_TRUE(place.crs->metres);
  EXPECT_NE(place.crs->proj.find("+proj=lcc"), std::string::npos);
  EXPECT_TRUE(place.crs->Wkt(WktFlavour::kWkt1Gdal).starts_with("PROJCS["));
  EXPECT_TRUE(place.crs->Wkt(WktFlavour::kWkt2_2019).starts_with("PROJCRS["));
}

// Geodesic distances on the figures of the earth against values known without the code: arcs of the equator
// (a x the angle), the quarter meridian of WGS 84, half the circumference of the azimuthal maps' sphere; a
// place written a turn away is the same place; and a place that is not on the earth has no distance, at
// once, whatever its magnitude.
TEST(GeodesicTest, DistancesOnTheEarthAndNoneOffIt) {
  const EarthFigure wgs84{"WGS 84", 6378137.0, 298.257223563};
  const EarthFigure sphere{"sphere", 6370997.0, 0};
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double pi = std::numbers::pi;
  const struct {
    const char* what;
    EarthFigure figure;
    double lon1, lat1, lon2, lat2;
    std::optional<double> km;  // to 1e-6 km (1 mm)
  } rows[] = {
      {"a quarter degree of the equator", wgs84, 0, 0, 0.25, 0, 6378.137 * 0.25 * pi / 180},
      {"the equator across the antimeridian", wgs84, 179.875, 0, -179.875, 0, 6378.137 * 0.25 * pi / 180},
      {"the same places a turn apart", wgs84, 350, 10, -10, 10, 0.0},
      {"the quarter meridian of WGS 84", wgs84, 30, 0, 30, 90, 10001.965729},
      {"half the sphere's equator", sphere, -90, 0, 90, 0, 6370.997 * pi},
      {"a latitude beyond the pole", wgs84, 0, 90.5, 0, 80, std::nullopt},
      {"a latitude of 1e13 degrees", wgs84, 0, 0, 0, -1e13, std::nullopt},
      {"a longitude of 1e30 degrees", wgs84, 1e30, 0, 0, 0, std::nullopt},
      {"a longitude of the largest double", wgs84, 0, 0, -std::numeric_limits<double>::max(), 0,
       std::nullopt},
      {"a latitude that is not a number", wgs84, 0, nan, 0, 0, std::nullopt},
      {"an infinite longitude", wgs84, inf, 0, 0, 0, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::optional<double> km = GeodesicKm(r.figure, r.lon1, r.lat1, r.lon2, r.lat2);
    ASSERT_EQ(km.has_value(), r.km.has_value());
    if (km) {
      EXPECT_NEAR(*km, *r.km, 1e-6) << "km";
    }
  }
}

// The middle row's middle pixel, edge to edge on the ground, to six significant digits: on the equator a x
// the angle; at 60 degrees north the parallel's radius N cos(latitude) x the angle (N = a / sqrt(1 - e^2
// sin^2), the geodesic between two places 0.01 degrees apart on a parallel shorter by far less than the last
// digit); unknown, with the reason, without a coordinate system and where the middle row lies beyond a pole.
TEST(GeodesicTest, TheMiddlePixelsWidthOrWhyItIsUnknown) {
  const double f = 1 / 298.257223563, e2 = f * (2 - f), phi = 60.005 * std::numbers::pi / 180;
  const double parallel_km = 6378.137 / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi)) * std::cos(phi) *
                             0.01 * std::numbers::pi / 180;
  TestImage cut_by_the_pole = TestImage::Geographic(3, 4, 45, 20, 0.5L);
  cut_by_the_pole.Real(6, 1e13L);
  TestImage without_crs = TestImage::Geographic(3, 4, 45, 20, 0.5L);
  without_crs.projection_code = 7;
  const struct {
    const char* what;
    TestImage image;
    std::optional<double> km;
    double half_last_digit;  // km: the rounding to six significant digits
    std::string why_unknown;
  } rows[] = {
      {"a quarter degree on the equator", TestImage::Geographic(3, 4, 0.25L, 0, 0.25L),
       6378.137 * 0.25 * std::numbers::pi / 180, 5e-5, ""},
      {"a hundredth of a degree at 60 degrees north", TestImage::Geographic(3, 3, 60.015L, 10, 0.01L),
       parallel_km, 5e-7, ""},
      {"the middle row beyond the south pole", cut_by_the_pole, std::nullopt, 0,
       "an edge of the middle row's middle pixel is off the map"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<std::uint8_t> bytes = r.image.Bytes();
    const ImageHeader header = ParseImageHeader(bytes.data(), bytes.size()).header;
    const Georeference place = GeoreferenceOf(header);
    ASSERT_TRUE(place.crs.has_value());
    const PixelWidth width = MiddlePixelWidth(header, place, GeographicInverse(place.crs->proj));
    ASSERT_EQ(width.km.has_value(), r.km.has_value()) << width.why_unknown;
    if (width.km) {
      EXPECT_NEAR(*width.km, *r.km, r.half_last_digit * 1.01) << "km";
      EXPECT_EQ(*width.km, SixSignificantDigits(*width.km)) << "six significant digits";
    }
    EXPECT_EQ(width.why_unknown, r.why_unknown);
  }
  const std::vector<std::uint8_t> bytes = without_crs.Bytes();
  const ImageHeader header = ParseImageHeader(bytes.data(), bytes.size()).header;
  const PixelWidth none = MiddlePixelWidth(header, GeoreferenceOf(header),
                                           GeographicInverse("+proj=longlat +datum=WGS84 +type=crs"));
  EXPECT_EQ(none.km, std::nullopt);
  EXPECT_EQ(none.why_unknown, "no coordinate system");
}

// The bounds of the pixels' outer edges: exactly the grid's edges for a latitude/longitude grid; the edges
// that lie beyond a pole or a turn from Greenwich are left out, and an image with no edge on the earth has
// no bounds.
TEST(EdgeBoundsTest, TheGridsEdgesAndNoPlaceOffTheEarth) {
  const auto header_of = [](const TestImage& image) {
    const std::vector<std::uint8_t> bytes = image.Bytes();
    return ParseImageHeader(bytes.data(), bytes.size()).header;
  };
  EdgeBounds edge_bounds;
  const std::optional<Bounds> grid = edge_bounds(header_of(TestImage::Geographic(3, 4, 45, 20, 0.5L)));
  ASSERT_TRUE(grid.has_value());
  EXPECT_EQ(grid->west, 19.75);
  EXPECT_EQ(grid->east, 21.75);
  EXPECT_EQ(grid->south, 43.75);
  EXPECT_EQ(grid->north, 45.25);

  // Rows of 60 degrees about 45 north: their edges at 75, 15, -45 and -105 degrees, the last beyond the pole.
  const std::optional<Bounds> tall =
      edge_bounds(header_of(TestImage::Geographic(3, 4, 45, 20, 0.5L).Real(6, 60)));
  ASSERT_TRUE(tall.has_value());
  EXPECT_EQ(tall->north, 75.0);
  EXPECT_EQ(tall->south, -45.0);
  EXPECT_EQ(edge_bounds(header_of(TestImage::Geographic(3, 4, 45, 20, 1e13L))), std::nullopt);
  EXPECT_EQ(edge_bounds(header_of(TestImage::Geographic(3, 4, 45, 20, -testing::LargestSixByteReal()))),
            std::nullopt);
}

// The outline walks the outer edges of the pixels in the map's order, each place where the image's own plane
// puts that edge: a textbook Lambert forward projection of each place lands on the edge, at its step.
TEST(ImageOutlineTest, TheRingWalksThePixelsOuterEdgesInOrder) {
  const auto header_of = [](const TestImage& image) {
    const std::vector<std::uint8_t> bytes = image.Bytes();
    return ParseImageHeader(bytes.data(), bytes.size()).header;
  };
  // 41 x 100 pixels of 50 km about 23 N 96 W, the plane's origin at column 20, row 20.
  TestImage image;
  image.projection_code = 4;
  image.rows = 41;
  image.cols = 100;
  const long double r[8] = {23, -96, 20, 20, 50, 50, 33, 45};
  for (int i = 0; i < 8; ++i) image.Real(i + 1, r[i]);
  EdgeBounds edges;
  const std::optional<ImageOutline> outline = edges.Outline(header_of(image));
  ASSERT_TRUE(outline);
  EXPECT_FALSE(outline->grid_bounds);
  EXPECT_FALSE(outline->north_pole_inside);
  EXPECT_FALSE(outline->south_pole_inside);
  // 64 steps along the top and bottom (100 columns), every pixel's edge down the sides (41 rows).
  ASSERT_EQ(outline->ring.size(), 2u * (64 + 41));
  std::vector<std::pair<long double, long double>> expected;  // (column, row) of each point
  for (int k = 0; k < 64; ++k) expected.emplace_back(100.0L * k / 64, 0);
  for (int k = 0; k < 41; ++k) expected.emplace_back(100, k);
  for (int k = 64; k > 0; --k) expected.emplace_back(100.0L * k / 64, 41);
  for (int k = 41; k > 0; --k) expected.emplace_back(0, k);
  const testing::ForwardLambert forward(23, -96, 33, 45);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(outline->ring[i]) << i;
    long double x = 0, y = 0;
    forward.Project(outline->ring[i]->second, outline->ring[i]->first, x, y);
    // x = R5 * (column - R3) and y = R6 * (R4 - row), in kilometres, for a pixel's centre: its outer edges
    // are half a pixel before and after it.
    EXPECT_NEAR(static_cast<double>(x / 50 + 20 + 0.5L), static_cast<double>(expected[i].first), 1e-7) << i;
    EXPECT_NEAR(static_cast<double>(20 - y / 50 + 0.5L), static_cast<double>(expected[i].second), 1e-7) << i;
  }
}

// Where the edges leave the earth the outline says so, point by point, and gives the places of a grid over
// the image instead; a pole on the image is found through PROJ's projection of it.
TEST(ImageOutlineTest, EdgesOffTheEarthAndPolesOnTheImage) {
  const auto header_of = [](const TestImage& image) {
    const std::vector<std::uint8_t> bytes = image.Bytes();
    return ParseImageHeader(bytes.data(), bytes.size()).header;
  };
  const auto image_of = [](int code, std::int16_t size, std::initializer_list<long double> r) {
    TestImage image;
    image.projection_code = static_cast<std::uint8_t>(code);
    image.rows = image.cols = size;
    int i = 1;
    for (const long double value : r) image.Real(i++, value);
    return image;
  };
  EdgeBounds edges;
  // The whole disc of a geostationary view over 0 E, its corners in space: the grid reaches the limb, about
  // 81.3 degrees from the sub-satellite point, and never a pole.
  const auto disc = edges.Outline(header_of(image_of(5, 101, {0, 0, 50, 50, 0.17L, 0.17L})));
  ASSERT_TRUE(disc);
  EXPECT_FALSE(disc->ring.front());  // the top-left corner
  EXPECT_TRUE(disc->ring[32]);       // the middle of the top edge, of 64 steps, sees the earth
  ASSERT_TRUE(disc->grid_bounds);
  EXPECT_GT(disc->grid_bounds->north, 75);
  EXPECT_LT(disc->grid_bounds->north, 81.4);
  EXPECT_LT(disc->grid_bounds->west, -75);
  EXPECT_FALSE(disc->north_pole_inside || disc->south_pole_inside);

  // 2000 km about the north pole, and about 45 N, on the Lambert azimuthal sphere.
  const auto polar = edges.Outline(header_of(image_of(6, 41, {90, 0, 20, 20, 50000, 50000})));
  ASSERT_TRUE(polar);
  EXPECT_TRUE(polar->north_pole_inside);
  EXPECT_FALSE(polar->south_pole_inside);
  EXPECT_FALSE(polar->grid_bounds);
  const auto europe = edges.Outline(header_of(image_of(6, 41, {45, 10, 20, 20, 50000, 50000})));
  ASSERT_TRUE(europe);
  EXPECT_FALSE(europe->north_pole_inside || europe->south_pole_inside);

  // No coordinate system: no outline.
  EXPECT_FALSE(edges.Outline(header_of(image_of(1, 4, {}))));
}

// WGS 84 in degrees is EPSG's code 4326, as PROJ compares it with EPSG's own definition; the projected
// systems, of the header's parameters, have none, and carry their PROJJSON.
TEST(GeoreferenceTest, EpsgCodeWhereThereIsOneAndProjJsonAlways) {
  const auto header_of = [](const TestImage& image) {
    const std::vector<std::uint8_t> bytes = image.Bytes();
    return ParseImageHeader(bytes.data(), bytes.size()).header;
  };
  const Georeference geographic = GeoreferenceOf(header_of(TestImage::Geographic(3, 4, 45, 20, 0.5L)));
  ASSERT_TRUE(geographic.crs);
  EXPECT_EQ(geographic.crs->epsg, 4326);
  EXPECT_NE(geographic.crs->projjson.find("\"type\":\"GeographicCRS\""), std::string::npos);
  for (const int code : {2, 4, 5, 6, 8, 9}) {
    TestImage image = testing::Projected(static_cast<std::uint8_t>(code), code == 6 ? 45 : 0, 10, 1000);
    if (code == 4 || code == 8) image.Real(1, 40).Real(7, 33).Real(8, 45);
    const Georeference projected = GeoreferenceOf(header_of(image));
    ASSERT_TRUE(projected.crs) << code;
    EXPECT_EQ(projected.crs->epsg, std::nullopt) << code;
    EXPECT_TRUE(projected.crs->projjson.starts_with("{\"$schema\":\"https://proj.org/schemas/"))
        << projected.crs->projjson;
    EXPECT_NE(projected.crs->projjson.find("\"type\":\"ProjectedCRS\""), std::string::npos) << code;
  }
}

}  // namespace
}  // namespace quorvel
