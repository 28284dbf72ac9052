#include "preview/legend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvel {
namespace {

// Ticks are compared to a tolerance of 1e-12 in the bar's physical unit.
TEST(LegendTicksTest, ThreeToFiveRoundValuesInTheRange) {
  struct Case {
    const char* what;
    double low, high;
    std::vector<double> values;
    int decimals;
  } cases[] = {
      {"kind 1, NDVI", -0.3125, 0.67578125, {-0.2, 0, 0.2, 0.4, 0.6}, 1},
      {"kind 0, bytes", 0, 255, {0, 100, 200}, 0},
      {"kind 100", -256, 254, {-200, -100, 0, 100, 200}, 0},
      {"kind 14", 0, 0.75, {0, 0.2, 0.4, 0.6}, 1},
      {"kind 6", -0.98, 1.55, {-0.5, 0, 0.5, 1, 1.5}, 1},
      {"kind 111", -1024, 1000, {-1000, -500, 0, 500, 1000}, 0},
      {"ends are round values", 0, 4, {0, 1, 2, 3, 4}, 0},
      {"tiny range", 1.0001, 1.0009, {1.0002, 1.0004, 1.0006, 1.0008}, 4},
      {"no round step fits: ends and middle", 2, 12, {2, 7, 12}, 2},  // steps 2 and 5 give 6 and 2
      {"one value", 5, 5, {5}, 2},
  };
  for (const Case& c : cases) {
    const LegendTicks ticks = ChooseLegendTicks(c.low, c.high, 2);
    ASSERT_EQ(ticks.values.size(), c.values.size()) << c.what;
    for (std::size_t i = 0; i < c.values.size(); ++i)
      EXPECT_NEAR(ticks.values[i], c.values[i], 1e-12) << c.what;
    EXPECT_EQ(ticks.decimals, c.decimals) << c.what;
    for (const double v : ticks.values) {
      EXPECT_GE(v, c.low) << c.what;
      EXPECT_LE(v, c.high) << c.what;
    }
  }
}

// Far from zero a round step is below a double's resolution there: the ticks stay few and in the range
// (stepping from one to the next would never reach the last).
TEST(LegendTicksTest, FarFromZeroTheTicksStayFewAndInRange) {
  for (const double low : {1e12, -1e12, 3e17}) {
    const double high = low + std::abs(low) * 4e-16;
    const LegendTicks ticks = ChooseLegendTicks(low, high, 2);
    EXPECT_GE(ticks.values.size(), 1u) << low;
    EXPECT_LE(ticks.values.size(), 5u) << low;
    for (const double v : ticks.values) {
      EXPECT_GE(v, low);
      EXPECT_LE(v, high);
    }
  }
}

TEST(LegendLabelTest, FixedDecimalsInTheDecimalSymbol) {
  struct Case {
    double value;
    int decimals;
    const char* symbol;
    const char* expected;
  } cases[] = {
      {0.2, 1, ".", "0.2"},
      {-0.2, 1, ",", "-0,2"},
      {0.0, 1, ".", "0.0"},
      {-0.001, 2, ".", "0.00"},  // rounds to zero: no sign
      {-200, 0, ".", "-200"},
      {1.0004, 4, ".", "1.0004"},
      {2.5e12, 0, ".", "2.50000e+12"},
      {1.5e-8, 8, ".", "1.50000e-08"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LegendLabel(c.value, c.decimals, c.symbol), c.expected) << c.value;
  }
}

TEST(LegendTitleTest, HeaderBytesBecomeText) {
  const auto title = [](const std::string& bytes) {
    std::array<char, kTitleSize> t{};
    for (std::size_t i = 0; i < bytes.size() && i < t.size(); ++i) t[i] = bytes[i];
    return t;
  };
  EXPECT_EQ(LegendTitle(title("NDVI decade 3")), "NDVI decade 3");
  EXPECT_EQ(LegendTitle(title("Kenya   ")), "Kenya");
  EXPECT_EQ(LegendTitle(title(std::string("a\0b", 3))), "a");           // ends at the first NUL
  EXPECT_EQ(LegendTitle(title("Mar\xE9 \x01\x85")), "Mar\xC3\xA9 ??");  // Latin-1; controls shown as "?"
  EXPECT_EQ(LegendTitle(title(std::string(80, 'x'))), std::string(80, 'x'));
}

}  // namespace
}  // namespace quorvel
