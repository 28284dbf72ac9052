#include "projection/lamcc.h"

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

// The forward Lambert conformal conic on the same ellipsoid, from the textbook formulas with the library's
// pi, to make plane positions whose latitude and longitude are known.
struct ForwardLambert {
  long double n, F, rho0, lambda0;

  static long double Radians(long double degrees) { return degrees * std::numbers::pi_v<long double> / 180; }
  static long double T(long double phi) {
    const long double es = CLARKE_E * std::sin(phi);
    return std::tan(std::numbers::pi_v<long double> / 4 - phi / 2) /
           std::pow((1 - es) / (1 + es), CLARKE_E / 2);
  }
  static long double M(long double phi) {
    return std::cos(phi) / std::sqrt(1 - CLARKE_E * CLARKE_E * std::sin(phi) * std::sin(phi));
  }

  ForwardLambert(long double origin, long double central, long double parallel1, long double parallel2) {
    const long double p1 = Radians(parallel1), p2 = Radians(parallel2);
    n = (std::log(M(p1)) - std::log(M(p2))) / (std::log(T(p1)) - std::log(T(p2)));
    F = M(p1) / (n * std::pow(T(p1), n));
    rho0 = CLARKE_A_KM * F * std::pow(T(Radians(origin)), n);
    lambda0 = Radians(central);
  }

  // x and y in kilometres; the longitude difference is taken into (-180, 180] first.
  void Project(long double latitude, long double longitude, long double& x, long double& y) const {
    const long double rho = CLARKE_A_KM * F * std::pow(T(Radians(latitude)), n);
    const long double dlambda =
        std::remainder(Radians(longitude) - lambda0, 2 * std::numbers::pi_v<long double>);
    const long double theta = n * dlambda;
    x = rho * std::sin(theta);
    y = rho0 - rho * std::cos(theta);
  }
};

ImageHeader LambertHeader(long double origin, long double central, long double parallel1,
                          long double parallel2, long double column0 = 500, long double row0 = 500) {
  return testing::ConicHeader(4, origin, central, parallel1, parallel2, column0, row0, 1);
}

using LatLon = testing::Stored;
using testing::AtPixel;

const SixByteReal kUntouched = LatLon{}.latitude;

LatLon AtPlane(const ImageHeader& h, long double x, long double y) {
  return testing::Inverse(lamcc_inverse, h, x, y);
}

TEST(LamccTest, ConicHelpersAgreeWithTheTextbookFormulas) {
  for (long double degrees : {-80.0L, -33.0L, 0.0L, 23.0L, 45.0L, 89.0L}) {
    const long double phi = deg_to_rad(degrees);
    // Relative 1e-9: the system's PI lies 2e-11 above pi.
    EXPECT_NEAR(static_cast<double>(conformal_t(CLARKE_E, phi)), static_cast<double>(ForwardLambert::T(phi)),
                1e-9 * static_cast<double>(ForwardLambert::T(phi)))
        << static_cast<double>(degrees);
    EXPECT_NEAR(static_cast<double>(parallel_radius_factor(CLARKE_E, phi)),
                static_cast<double>(ForwardLambert::M(phi)), 1e-12)
        << static_cast<double>(degrees);
    // On the sphere t is tan(pi/4 - phi/2) and m is cos phi.
    EXPECT_NEAR(static_cast<double>(conformal_t(0, phi)),
                std::tan(std::numbers::pi / 4 - static_cast<double>(phi) / 2), 1e-9);
    EXPECT_EQ(parallel_radius_factor(0, phi), std::cos(phi));
  }
}

TEST(LamccTest, SetUpOfTheConeConstants) {
  const struct {
    long double origin, parallel1, parallel2, n, F, rho0;
  } cases[] = {
      {23, 33, 45, 0.6304965L, 1.9523837L, 9615.955L},
      {23, 45, 33, 0.6304965L, 1.9523837L, 9615.955L},        // the parallels' order does not matter
      {-23, -33, -45, -0.6304965L, -1.9523837L, -9615.955L},  // the southern cone: all three negative
  };
  for (const auto& c : cases) {
    long double n = 0, F = 0, rho0 = 0;
    lamcc_setup(n, F, rho0, c.origin, c.parallel1, c.parallel2, CLARKE_E);
    EXPECT_NEAR(static_cast<double>(n), static_cast<double>(c.n), 1e-7) << static_cast<double>(c.parallel1);
    EXPECT_NEAR(static_cast<double>(F), static_cast<double>(c.F), 1e-7) << static_cast<double>(c.parallel1);
    EXPECT_NEAR(static_cast<double>(rho0), static_cast<double>(c.rho0), 1e-3)
        << static_cast<double>(c.parallel1);
  }
}

TEST(LamccTest, SetUpFailsForDegenerateParallelsAndWritesNothing) {
  const struct {
    long double parallel1, parallel2;
    const char* message;
  } cases[] = {
      {33, 33, "Invalid floating point operation"},  // n = 0 / 0
      {30, -30, "Floating point division by zero"},  // n = 0, then F = m1 / 0
  };
  for (const auto& c : cases) {
    long double n = 7, F = 7, rho0 = 7;
    try {
      lamcc_setup(n, F, rho0, 23, c.parallel1, c.parallel2, CLARKE_E);
      ADD_FAILURE() << "no error for " << static_cast<double>(c.parallel2);
    } catch (const FloatingPointError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(n, 7);
    EXPECT_EQ(F, 7);
    EXPECT_EQ(rho0, 7);
  }
}

TEST(LamccTest, PixelsOfImagesInCode4) {
  const struct {
    const char* what;
    ImageHeader header;
    long double row, column, latitude, longitude;
  } cases[] = {
      {"north", LambertHeader(23, -96, 33, 45), 0, 1000, 27.29141L, -91.02065L},
      {"parallels exchanged", LambertHeader(23, -96, 45, 33), 0, 1000, 27.29141L, -91.02065L},
      {"mirrored south", LambertHeader(-23, -96, -33, -45), 1000, 1000, -27.29141L, -91.02065L},
  };
  for (const auto& c : cases) {
    const LatLon p = AtPixel(c.header, c.row, c.column);
    EXPECT_NEAR(static_cast<double>(p.lat()), static_cast<double>(c.latitude), 1e-5) << c.what;
    EXPECT_NEAR(static_cast<double>(p.lon()), static_cast<double>(c.longitude), 1e-5) << c.what;
  }
}

TEST(LamccTest, OriginPixelGivesTheOrigin) {
  const struct {
    long double origin, central, parallel1, parallel2;
  } cases[] = {
      {23, -96, 33, 45},         {-23, -96, -33, -45},
      {5, 12.5L, -10, 50},  // parallels on both sides of the equator
      {-41, 147, 10, -50},       {-30, 0, 20, 60},
      {70.25L, -179.5L, 60, 80},
  };
  for (const auto& c : cases) {
    const ImageHeader h = LambertHeader(c.origin, c.central, c.parallel1, c.parallel2);
    const LatLon p = AtPixel(h, 500, 500);
    EXPECT_NEAR(static_cast<double>(p.lat()), static_cast<double>(c.origin), 1e-5)
        << static_cast<double>(c.origin);
    EXPECT_EQ(p.lon(), ToExtended(h.R2)) << static_cast<double>(c.origin);
  }
}

TEST(LamccTest, HeaderExamplePointBothWays) {
  const ImageHeader h = LambertHeader(23, -96, 33, 45);
  const LatLon p = AtPlane(h, 1894.4109L, 1564.6495L);
  EXPECT_NEAR(static_cast<double>(p.lat()), 35.0, 1e-5);
  EXPECT_NEAR(static_cast<double>(p.lon()), -75.0, 1e-5);

  const ForwardLambert forward(23, -96, 33, 45);
  long double x = 0, y = 0;
  forward.Project(35, -75, x, y);
  EXPECT_NEAR(static_cast<double>(x), 1894.4109, 1e-4);
  EXPECT_NEAR(static_cast<double>(y), 1564.6495, 1e-4);
}

TEST(LamccTest, RoundTripsThroughTheForwardProjection) {
  const struct {
    long double origin, central, parallel1, parallel2;
  } cones[] = {{23, -96, 33, 45}, {-23, -96, -33, -45}, {5, 12.5L, -10, 50}, {-41, 147, 10, -50}};
  const long double latitudes[] = {-75, -40, -5, 0, 20, 35, 60, 80};
  const long double longitude_offsets[] = {-100, -8, 0, 25, 90};
  for (const auto& c : cones) {
    const ImageHeader h = LambertHeader(c.origin, c.central, c.parallel1, c.parallel2);
    const ForwardLambert forward(c.origin, c.central, c.parallel1, c.parallel2);
    for (long double latitude : latitudes) {
      for (long double offset : longitude_offsets) {
        const long double longitude = c.central + offset;
        long double x = 0, y = 0;
        forward.Project(latitude, longitude, x, y);
        const LatLon p = AtPlane(h, x, y);
        EXPECT_NEAR(static_cast<double>(p.lat()), static_cast<double>(latitude), 1e-5)
            << "cone " << static_cast<double>(c.parallel1) << ", point " << static_cast<double>(latitude)
            << " " << static_cast<double>(longitude);
        // Points beyond the 180 degree meridian come back wrapped.
        EXPECT_NEAR(static_cast<double>(std::remainder(p.lon() - longitude, 360.0L)), 0.0, 1e-5)
            << "cone " << static_cast<double>(c.parallel1) << ", point " << static_cast<double>(latitude)
            << " " << static_cast<double>(longitude);
      }
    }
  }
}

TEST(LamccTest, LongitudeBeyond180IsWrappedOnce) {
  // 1500 km east of the origin on the central meridian 175 E lies beyond the 180 degree meridian.
  const ImageHeader h = LambertHeader(23, 175, 33, 45, 0, 0);
  const LatLon p = AtPixel(h, 0, 1500);
  EXPECT_NEAR(static_cast<double>(p.lon()), -170.9378, 1e-4);
  long double x = 0, y = 0;
  ForwardLambert(23, 175, 33, 45).Project(p.lat(), p.lon(), x, y);
  EXPECT_NEAR(static_cast<double>(x), 1500.0, 1e-3);
  EXPECT_NEAR(static_cast<double>(y), 0.0, 1e-3);
}

TEST(LamccTest, ArctangentOfTheQuotientBeyondTheApex) {
  // Past the apex (y > rho0) the one-argument arctangent folds the angle back: x / (rho0 - y) = -1 gives
  // theta = -45 degrees, where the true bearing would be 135.
  const ImageHeader h = LambertHeader(23, -96, 33, 45);
  long double n = 0, F = 0, rho0 = 0;
  lamcc_setup(n, F, rho0, 23, 33, 45, CLARKE_E);
  const LatLon p = AtPlane(h, 1000, rho0 + 1000);
  EXPECT_NEAR(static_cast<double>(p.lon()), static_cast<double>(-96 - 45 / n), 1e-5);
}

// The refinement of the latitude stops at the first step shorter than 1e-5 radians: for the header example
// that is the third, and the result is that iterate, not the converged latitude.
TEST(LamccTest, RefinementStopsAtTheFirstShortStep) {
  const ForwardLambert forward(23, -96, 33, 45);
  const long double x = 500, y = 500;
  const long double rho = std::sqrt(x * x + (forward.rho0 - y) * (forward.rho0 - y));
  const long double t = std::pow(rho / (CLARKE_A_KM * forward.F), 1 / forward.n);
  const auto refine = [t](long double phi) {
    const long double es = CLARKE_E * std::sin(phi);
    return std::numbers::pi_v<long double> / 2 -
           2 * std::atan(t * std::pow((1 - es) / (1 + es), CLARKE_E / 2));
  };
  long double iterates[5];
  iterates[0] = std::numbers::pi_v<long double> / 2 - 2 * std::atan(t);
  for (int i = 1; i < 5; ++i) iterates[i] = refine(iterates[i - 1]);
  ASSERT_GE(std::fabs(iterates[2] - iterates[1]), 1e-5L);
  ASSERT_LT(std::fabs(iterates[3] - iterates[2]), 1e-5L);

  const LatLon p = AtPixel(LambertHeader(23, -96, 33, 45), 0, 1000);
  const long double degrees = 180 / std::numbers::pi_v<long double>;
  // Iterates 3 and 4 lie 2.4e-8 degrees apart; the reference's own error is below 1e-9.
  EXPECT_NEAR(static_cast<double>(p.lat()), static_cast<double>(iterates[3] * degrees), 1e-9);
  EXPECT_GT(std::fabs(p.lat() - iterates[4] * degrees), 1e-8L);
}

TEST(LamccTest, FailuresStoreNothing) {
  long double n = 0, F = 0, rho0 = 0;
  lamcc_setup(n, F, rho0, 23, 33, 45, CLARKE_E);
  const struct {
    const char* what;
    ImageHeader header;
    long double x, y;
    const char* message;
  } cases[] = {
      {"equal standard parallels", LambertHeader(23, -96, 33, 33), 10, 10,
       "Invalid floating point operation"},
      {"parallels symmetric about the equator", LambertHeader(23, -96, 30, -30), 10, 10,
       "Floating point division by zero"},
      {"on the line through the apex", LambertHeader(23, -96, 33, 45), 100, rho0,
       "Floating point division by zero"},
      {"at the apex", LambertHeader(23, -96, 33, 45), 0, rho0, "Invalid floating point operation"},
  };
  for (const auto& c : cases) {
    SixByteReal latitude = kUntouched, longitude = kUntouched;
    try {
      lamcc_inverse(latitude, longitude, c.header, c.x, c.y);
      ADD_FAILURE() << "no error: " << c.what;
    } catch (const FloatingPointError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    EXPECT_EQ(latitude, kUntouched) << c.what;
    EXPECT_EQ(longitude, kUntouched) << c.what;
  }
}

TEST(LamccTest, FailingParameterSetsThroughTheDispatch) {
  SixByteReal latitude = kUntouched, longitude = kUntouched;
  EXPECT_THROW(pixel_to_latlon(latitude, longitude, LambertHeader(23, -96, 40, 40), Six(0), Six(0)),
               InvalidOperationError);
  EXPECT_THROW(pixel_to_latlon(latitude, longitude, LambertHeader(23, -96, 30, -30), Six(0), Six(0)),
               DivisionByZeroError);
  EXPECT_EQ(latitude, kUntouched);
  EXPECT_EQ(longitude, kUntouched);
}

}  // namespace
}  // namespace quorvel
