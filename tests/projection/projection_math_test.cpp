#include "projection/projection_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/errors.h"
#include "platform/extended_math.h"

namespace quorvel {
namespace {

TEST(ProjectionMathTest, ConstantsAreTheSystemsOwn) {
  EXPECT_EQ(PI, 3.1415926536L);
  EXPECT_NE(PI, 3.14159265358979323846L);
  EXPECT_EQ(TWO_PI, 2 * PI);
  EXPECT_EQ(HALF_PI, PI / 2);
  EXPECT_NEAR(static_cast<double>(180 * RADIANS_PER_DEGREE), 3.1415926535892, 1e-13);
}

TEST(ProjectionMathTest, SignOf) {
  EXPECT_EQ(sign_of(0.0L), 1);
  EXPECT_EQ(sign_of(-0.0L), 1);
  EXPECT_EQ(sign_of(1e-4000L), 1);
  EXPECT_EQ(sign_of(-1e-4000L), -1);
}

TEST(ProjectionMathTest, WrapLongitudeTakesOneStep) {
  const struct {
    long double in, out;
  } cases[] = {
      {3.1415926536L, 3.1415926536L},
      {-3.1415926536L, -3.1415926536L},
      {3.2L, 3.2L - 6.2831853072L},
      {-3.2L, -3.2L + 6.2831853072L},
      {10.0L, 10.0L - 6.2831853072L},  // 3.7168146928: still above PI
      {0.0L, 0.0L},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_longitude(c.in), c.out) << static_cast<double>(c.in);
  EXPECT_GT(wrap_longitude(10.0L), PI);
}

TEST(ProjectionMathTest, PowerOfGuardsOnlyItsBase) {
  EXPECT_EQ(power_of(0.0L, 0.0L), 0.0L);
  EXPECT_EQ(power_of(-8.0L, 1.0L / 3.0L), 0.0L);
  EXPECT_NEAR(static_cast<double>(power_of(2.0L, 10.0L)), 1024.0, 1e-12);
  // Computed through logarithms, even for an integer exponent.
  const long double e = std::exp(1.0L);
  EXPECT_EQ(power_of(e, 2.0L), math::Exp(2.0L * math::Log(e)));
  EXPECT_THROW(power_of(2.0L, 1e6L), OverflowError);
}

TEST(ProjectionMathTest, ConversionsAndTrigonometry) {
  // 90 * 0.01745329251994 = 1.5707963267946 exactly in decimals.
  EXPECT_NEAR(static_cast<double>(deg_to_rad(90.0L)), 1.5707963267946, 1e-16);
  EXPECT_NEAR(static_cast<double>(rad_to_deg(HALF_PI)), 90.00000000031, 1e-10);
  EXPECT_EQ(square(-3.0L), 9.0L);
  // sin^2 x = (1 - cos 2x) / 2, and tan 0.5 to 19 digits.
  EXPECT_NEAR(static_cast<double>(sin_squared(0.5L)), static_cast<double>((1 - std::cos(1.0L)) / 2), 1e-18);
  EXPECT_NEAR(static_cast<double>(tan_of(0.5L)), 0.5463024898437905132, 1e-18);
  EXPECT_NEAR(static_cast<double>(asin_of(0.5L)), std::asin(0.5), 1e-15);
  EXPECT_EQ(asin_of(-0.5L), -asin_of(0.5L));
}

TEST(ProjectionMathTest, ArcsineFailsAtAndBeyondOne) {
  const struct {
    long double x;
    const char* message;
  } cases[] = {
      {1.0L, "Floating point division by zero"},
      {-1.0L, "Floating point division by zero"},
      {1.5L, "Invalid floating point operation"},
      {-2.0L, "Invalid floating point operation"},
  };
  for (const auto& c : cases) {
    try {
      asin_of(c.x);
      ADD_FAILURE() << "no error for " << static_cast<double>(c.x);
    } catch (const FloatingPointError& e) {
      EXPECT_STREQ(e.what(), c.message) << static_cast<double>(c.x);
    }
  }
}

}  // namespace
}  // namespace quorvel
