#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/errors.h"
#include "projection/projection_math.h"
#include "projection/projectn.h"
#include "support/image_writer.h"
#include "support/projection_support.h"

namespace quorvel {
namespace {

using testing::Six;

// The forward Albers equal-area conic on the same ellipsoid, from the textbook formulas with the library's
// pi, to make plane positions whose latitude and longitude are known.
struct ForwardAlbers {
  long double n, C, rho0, lambda0;

  static long double Radians(long double degrees) { return degrees * std::numbers::pi_v<long double> / 180; }
  static long double Q(long double phi) {
    const long double e = CLARKE_E, s = std::sin(phi);
    return (1 - e * e) * (s / (1 - e * e * s * s) - std::log((1 - e * s) / (1 + e * s)) / (2 * e));
  }
  static long double MSquared(long double phi) {
    const long double s = std::sin(phi);
    return std::cos(phi) * std::cos(phi) / (1 - CLARKE_E * CLARKE_E * s * s);
  }
  long double Rho(long double phi) const { return CLARKE_A_M * std::sqrt(C - n * Q(phi)) / n; }

  ForwardAlbers(long double origin, long double central, long double parallel1, long double parallel2) {
    const long double p1 = Radians(parallel1), p2 = Radians(parallel2);
    n = (MSquared(p1) - MSquared(p2)) / (Q(p2) - Q(p1));
    C = MSquared(p1) + n * Q(p1);
    rho0 = Rho(Radians(origin));
    lambda0 = Radians(central);
  }

  // x and y in metres.
  void Project(long double latitude, long double longitude, long double& x, long double& y) const {
    const long double rho = Rho(Radians(latitude));
    const long double theta = n * (Radians(longitude) - lambda0);
    x = rho * std::sin(theta);
    y = rho0 - rho * std::cos(theta);
  }
};

ImageHeader AlbersHeader(long double origin, long double central, long double parallel1,
                         long double parallel2, long double column0 = 500, long double row0 = 500) {
  return testing::ConicHeader(8, origin, central, parallel1, parallel2, column0, row0, 1000);
}

using LatLon = testing::Stored;
using testing::AtPixel;

const SixByteReal kUntouched = LatLon{}.latitude;

LatLon AtPlane(const ImageHeader& h, long double x, long double y) {
  return testing::Inverse(albers_inverse, h, x, y);
}

TEST(AlbersTest, HeaderExamplePointBothWays) {
  // The reference cone agrees with the published constants of this header.
  const ForwardAlbers forward(23, -96, 29.5L, 45.5L);
  EXPECT_NEAR(static_cast<double>(forward.n), 0.6029035, 1e-7);
  EXPECT_NEAR(static_cast<double>(forward.C), 1.3491594, 1e-7);
  EXPECT_NEAR(static_cast<double>(forward.rho0), 9929079.56, 1e-2);
  EXPECT_NEAR(static_cast<double>(ForwardAlbers(-23, -96, -29.5L, -45.5L).n), -0.6029035, 1e-7);

  long double x = 0, y = 0;
  forward.Project(35, -75, x, y);
  EXPECT_NEAR(static_cast<double>(x), 1885472.7, 0.1);
  EXPECT_NEAR(static_cast<double>(y), 1535925.0, 0.1);

  const LatLon p = AtPlane(AlbersHeader(23, -96, 29.5L, 45.5L), 1885472.7L, 1535925.0L);
  EXPECT_NEAR(static_cast<double>(p.lat()), 35.0, 1e-5);
  EXPECT_NEAR(static_cast<double>(p.lon()), -75.0, 1e-5);
}

TEST(AlbersTest, PixelsOfImagesInCode8) {
  const struct {
    const char* what;
    ImageHeader header;
    long double row, column, latitude, longitude;
  } cases[] = {
      {"north", AlbersHeader(23, -96, 29.5L, 45.5L), 0, 1000, 27.44547L, -90.96535L},
      {"parallels exchanged", AlbersHeader(23, -96, 45.5L, 29.5L), 0, 1000, 27.44547L, -90.96535L},
      {"mirrored south", AlbersHeader(-23, -96, -29.5L, -45.5L), 1000, 1000, -27.44547L, -90.96535L},
  };
  for (const auto& c : cases) {
    const LatLon p = AtPixel(c.header, c.row, c.column);
    EXPECT_NEAR(static_cast<double>(p.lat()), static_cast<double>(c.latitude), 1e-5) << c.what;
    EXPECT_NEAR(static_cast<double>(p.lon()), static_cast<double>(c.longitude), 1e-5) << c.what;
  }
}

TEST(AlbersTest, OriginPixelGivesTheOrigin) {
  const struct {
    long double origin, central, parallel1, parallel2;
  } cases[] = {
      {23, -96, 29.5L, 45.5L}, {-23, -96, -29.5L, -45.5L},
      {5, 12.5L, -10, 50},  // parallels across the equator
      {-41, 147, 10, -50},     {70.25L, -179.5L, 60, 80},
      {30, 0, 30, 30.0001L},  // nearly a tangent cone, yet no fallback: this is computed
  };
  for (const auto& c : cases) {
    const ImageHeader h = AlbersHeader(c.origin, c.central, c.parallel1, c.parallel2);
    const LatLon p = AtPixel(h, 500, 500);
    EXPECT_NEAR(static_cast<double>(p.lat()), static_cast<double>(c.origin), 1e-5)
        << static_cast<double>(c.origin);
    EXPECT_EQ(p.lon(), ToExtended(h.R2)) << static_cast<double>(c.origin);
  }
}

TEST(AlbersTest, RoundTripsThroughTheForwardProjection) {
  const struct {
    long double origin, central, parallel1, parallel2;
  } cones[] = {{23, -96, 29.5L, 45.5L}, {-23, -96, -29.5L, -45.5L}, {5, 12.5L, -10, 50}, {-41, 147, 10, -50}};
  const long double latitudes[] = {-75, -40, -5, 0, 20, 35, 60, 80};
  // Longitudes beyond the 180 degree meridian come back as they went in: there is no wrapping.
  const long double longitude_offsets[] = {-100, -8, 0, 25, 90};
  for (const auto& c : cones) {
    const ImageHeader h = AlbersHeader(c.origin, c.central, c.parallel1, c.parallel2);
    const ForwardAlbers forward(c.origin, c.central, c.parallel1, c.parallel2);
    for (long double latitude : latitudes) {
      for (long double offset : longitude_offsets) {
        const long double longitude = c.central + offset;
        long double x = 0, y = 0;
        forward.Project(latitude, longitude, x, y);
        const LatLon p = AtPlane(h, x, y);
        EXPECT_NEAR(static_cast<double>(p.lat()), static_cast<double>(latitude), 1e-5)
            << "cone " << static_cast<double>(c.parallel1) << ", point " << static_cast<double>(latitude)
            << " " << static_cast<double>(longitude);
        EXPECT_NEAR(static_cast<double>(p.lon()), static_cast<double>(longitude), 1e-5)
            << "cone " << static_cast<double>(c.parallel1) << ", point " << static_cast<double>(latitude)
            << " " << static_cast<double>(longitude);
      }
    }
  }
}

TEST(AlbersTest, LongitudeBeyond180IsNotWrapped) {
  // 1500 km east of the origin on the central meridian 175 E lies beyond the 180 degree meridian.
  const ImageHeader h = AlbersHeader(23, 175, 29.5L, 45.5L, 0, 0);
  const LatLon p = AtPixel(h, 0, 1500);
  EXPECT_NEAR(static_cast<double>(p.lon()), 189.249, 1e-3);
  long double x = 0, y = 0;
  ForwardAlbers(23, 175, 29.5L, 45.5L).Project(p.lat(), p.lon(), x, y);
  EXPECT_NEAR(static_cast<double>(x), 1.5e6, 1.0);
  EXPECT_NEAR(static_cast<double>(y), 0.0, 1.0);
}

TEST(AlbersTest, ArctangentOfTheQuotientBeyondTheApex) {
  // Past the apex (y > rho0) the one-argument arctangent folds the angle back: x / (rho0 - y) = -1 gives
  // theta = -45 degrees, where the true bearing would be 135.
  const ForwardAlbers forward(23, -96, 29.5L, 45.5L);
  const LatLon p = AtPlane(AlbersHeader(23, -96, 29.5L, 45.5L), 5e6L, forward.rho0 + 5e6L);
  EXPECT_NEAR(static_cast<double>(p.lon()), static_cast<double>(-96 - 45 / forward.n), 1e-5);
}

TEST(AlbersTest, DegenerateConesGiveTheOriginUnchanged) {
  const struct {
    const char* what;
    long double parallel1, parallel2;
  } cases[] = {
      {"equal parallels", 30, 30},
      {"parallels 1e-6 degrees apart", 30, 30.000001L},
      {"parallels symmetric about the equator", 30, -30},
      {"nearly symmetric: n about -8e-8", 30, -30.00001L},
  };
  const long double pixels[][2] = {{0, 0}, {500, 500}, {-7, 12345.5L}, {1e6L, -3}};
  for (const auto& c : cases) {
    const ImageHeader h = AlbersHeader(23.3L, -96.7L, c.parallel1, c.parallel2);
    for (const auto& pixel : pixels) {
      SixByteReal latitude = kUntouched, longitude = kUntouched;
      pixel_to_latlon(latitude, longitude, h, Six(pixel[0]), Six(pixel[1]));
      EXPECT_EQ(latitude, h.R1) << c.what;
      EXPECT_EQ(longitude, h.R2) << c.what;
    }
  }
}

void ExpectFailure(const ImageHeader& h, long double x, long double y, const char* message,
                   const char* what) {
  SixByteReal latitude = kUntouched, longitude = kUntouched;
  try {
    albers_inverse(latitude, longitude, h, x, y);
    ADD_FAILURE() << "no error: " << what;
  } catch (const FloatingPointError& e) {
    EXPECT_STREQ(e.what(), message) << what;
  }
  EXPECT_EQ(latitude, kUntouched) << what;
  EXPECT_EQ(longitude, kUntouched) << what;
}

TEST(AlbersTest, PositionsNoLatitudeMapsToFail) {
  const ImageHeader h = AlbersHeader(23, -96, 29.5L, 45.5L);
  const ForwardAlbers forward(23, -96, 29.5L, 45.5L);
  ExpectFailure(h, 0, forward.rho0, "Invalid floating point operation", "at the apex");
  ExpectFailure(h, 1e6L, forward.rho0 - 1e6L, "Invalid floating point operation",
                "inside the north pole's circle");
  ExpectFailure(h, 0, -1e7L, "Invalid floating point operation", "beyond the south pole's circle");
}

TEST(AlbersTest, LineThroughTheApexFails) {
  // Far enough from the apex for a latitude to exist, search the y at which rho0 - y is exactly 0: below it
  // the longitude lies east of the central meridian, above it west.
  const ImageHeader h = AlbersHeader(23, -96, 29.5L, 45.5L);
  const long double x = 5e6L;
  long double below = ForwardAlbers(23, -96, 29.5L, 45.5L).rho0 - 1, above = below + 2;
  bool failed = false;
  while (!failed) {
    const long double y = below + (above - below) / 2;
    ASSERT_TRUE(y != below && y != above) << "no failure between adjacent values of y";
    SixByteReal latitude = kUntouched, longitude = kUntouched;
    try {
      albers_inverse(latitude, longitude, h, x, y);
      (ToExtended(longitude) > -96 ? below : above) = y;
    } catch (const DivisionByZeroError&) {
      failed = true;
      EXPECT_EQ(latitude, kUntouched);
      EXPECT_EQ(longitude, kUntouched);
    }
  }
}

}  // namespace
}  // namespace quorvel
