// The bulletin's pictures: the ramps and the colour of no value, the range found from the values (exact
// percentiles, from byte counts and from floats), and the picture of a grid of values with its pixels on the
// expected colours.
#include "preview/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "preview/palettes.h"
#include "preview/picture_range.h"
#include "preview/preview.h"
#include "preview/value_picture.h"
#include "tests/support/png_reader.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::PngPicture;
using testing::ReadPng;
using testing::Rgba;
using testing::TempDir;

bool Is(const Rgba& p, Rgb c) {
  return p.alpha == 255 && p.red == c.red && p.green == c.green && p.blue == c.blue;
}

int Distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// Each ramp's ends are its first and last class, the diverging ramp's centre entry its white class, and the
// colour of no value is far from every entry of every ramp.
TEST(PaletteTest, EndsCentreAndTheColourOfNoValue) {
  EXPECT_EQ(PaletteColour(Palette::kBrownGreen, 0), (Rgb{0x54, 0x30, 0x05}));
  EXPECT_EQ(PaletteColour(Palette::kBrownGreen, kCentreEntry), (Rgb{0xF5, 0xF5, 0xF5}));
  EXPECT_EQ(PaletteColour(Palette::kBrownGreen, 255), (Rgb{0x00, 0x3C, 0x30}));
  EXPECT_EQ(PaletteColour(Palette::kYellowGreen, 0), (Rgb{0xFF, 0xFF, 0xE5}));
  EXPECT_EQ(PaletteColour(Palette::kYellowGreen, 255), (Rgb{0x00, 0x45, 0x29}));
  EXPECT_EQ(RampIndex(0.5), kCentreEntry);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(PaletteColour(Palette::kViridis, i), ViridisColour(i));
    for (const Palette p : {Palette::kViridis, Palette::kBrownGreen, Palette::kYellowGreen}) {
      EXPECT_GE(Distance(PaletteColour(p, i), kMissingColour), 40) << static_cast<int>(p) << " entry " << i;
    }
    // The brown side darkens away from the centre, and so does the green side: the order reads in grey.
    if (i > 0 && i <= kCentreEntry) {
      const Rgb a = PaletteColour(Palette::kBrownGreen, i - 1), b = PaletteColour(Palette::kBrownGreen, i);
      EXPECT_LE(a.red + a.green + a.blue, b.red + b.green + b.blue) << i;
    }
    if (i > kCentreEntry) {
      const Rgb a = PaletteColour(Palette::kBrownGreen, i - 1), b = PaletteColour(Palette::kBrownGreen, i);
      EXPECT_GE(a.red + a.green + a.blue, b.red + b.green + b.blue) << i;
    }
  }
}

// Percentiles as numpy's default (linear) method gives them, worked by hand on small sets (to 1e-12: the
// place h = (n - 1) * 0.98 is rounded), the same from the counts of bytes (any calibration, a negative slope
// reversing the order) and from floats with NaN among them. tests/cli/bulletin_test.cpp checks them against
// numpy itself, to the bit.
TEST(AutoRangeTest, PercentilesOfSmallSetsAreExact) {
  struct Case {
    const char* what;
    std::vector<int> bytes;  // each once, unless repeated
    long double slope, intercept;
    double low, high;
  } cases[] = {
      // 101 values 0..100: h = 100 * 0.02 = 2 and 98, whole ranks.
      {"0 to 100",
       [] {
         std::vector<int> b;
         for (int i = 0; i <= 100; ++i) b.push_back(i);
         return b;
       }(),
       1, 0, 2, 98},
      // 11 values 0, 10, ..., 100: h = 0.2 (0 + 10 * 0.2) and 9.8 (100 - 10 * 0.2).
      {"steps of ten", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 0, 2, 98},
      // The same bytes, slope -10: the values 0, -10, ..., -100 in reverse.
      {"a negative slope", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, -10, 0, -98, -2},
      // Many of one value: both ends fall on it.
      {"one value mostly",
       {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
        7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 250},
       0.5,
       -1,
       2.5,
       2.5},
      // Two values: h = 0.02 and 0.98 between them.
      {"two values", {0, 200}, 0.25, 0, 1, 49},
      {"a single value", {3}, 2, 1, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteCounts counts{};
    std::vector<float> values;
    for (const int b : c.bytes) {
      ++counts[static_cast<std::size_t>(b)];
      values.push_back(static_cast<float>(c.slope * b + c.intercept));
      values.push_back(std::numeric_limits<float>::quiet_NaN());
    }
    const std::optional<ValueRange> from_bytes = AutoRangeOfBytes(counts, c.slope, c.intercept);
    ASSERT_TRUE(from_bytes);
    EXPECT_NEAR(static_cast<double>(from_bytes->low), c.low, 1e-12);
    EXPECT_NEAR(static_cast<double>(from_bytes->high), c.high, 1e-12);
    const std::optional<ValueRange> from_values = AutoRangeOfValues(values);
    ASSERT_TRUE(from_values);
    EXPECT_NEAR(static_cast<double>(from_values->low), c.low, 1e-12);
    EXPECT_NEAR(static_cast<double>(from_values->high), c.high, 1e-12);
  }
  std::vector<float> none = {std::numeric_limits<float>::quiet_NaN()};
  EXPECT_FALSE(AutoRangeOfValues(none));
  EXPECT_FALSE(AutoRangeOfBytes(ByteCounts{}, 1, 0));
}

TEST(ValuePictureTest, TheLegendNamesTheVariableAndItsUnit) {
  EXPECT_EQ(VariableLine("ndvi_difference", "1"), "ndvi_difference (1)");
  EXPECT_EQ(VariableLine("rain_percent", "%"), "rain_percent (%)");
  EXPECT_EQ(VariableLine("value_difference", ""), "value_difference");
  EXPECT_EQ(ImageMeasureLine(1), "normalized difference vegetation index (1)");
  EXPECT_EQ(ImageMeasureLine(200), "values of image kind 200, calibrated by the file");
}

// The range of a picture of values: given or the values', symmetric about the centre of a diverging ramp,
// as given or the values' without one.
TEST(ValuePictureTest, TheRangeIsSymmetricAboutTheCentre) {
  struct Case {
    const char* what;
    std::optional<ValueRange> given, of_values;
    std::optional<long double> centre;
    ValueRange expected;
  } cases[] = {
      {"given, about 0", ValueRange{-2, 8}, ValueRange{-1, 1}, 0, {-8, 8}},
      {"the values', about 0", std::nullopt, ValueRange{-3, 10}, 0, {-10, 10}},
      {"the values', about 100", std::nullopt, ValueRange{40, 130}, 100, {40, 160}},
      {"given, no centre (the index)", ValueRange{20, 90}, ValueRange{0, 100}, std::nullopt, {20, 90}},
      {"no value, about 100", std::nullopt, std::nullopt, 100, {100, 100}},
  };
  for (const Case& c : cases) {
    ValuePictureStyle style;
    style.range = c.given;
    style.centre = c.centre;
    const ValueRange range = PictureRangeOf(style, c.of_values);
    EXPECT_EQ(range.low, c.expected.low) << c.what;
    EXPECT_EQ(range.high, c.expected.high) << c.what;
  }
}

// A grid of 4 rows by 16 columns drawn 16 wide: each picture pixel is one value. On the diverging ramp about
// 0 the centre value is white, the values at and beyond the range's ends its end colours, NaN the colour of
// no value, the canvas below the picture transparent, and the legend shows the colour of no value.
TEST(ValuePictureTest, ValuesLandOnTheirColours) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Row 0: -8 ... 7; row 1: 0 everywhere; row 2: NaN, then 100 (beyond the range); row 3: -100.
  const auto value = [&](int row, int col) -> float {
    switch (row) {
      case 0: return static_cast<float>(col - 8);
      case 1: return 0;
      case 2: return col == 0 ? nan : 100;
      default: return -100;
    }
  };
  ValueGrid grid{4, 16, [&](int first_row, int count, std::span<float> out) {
                   ASSERT_EQ(out.size(), static_cast<std::size_t>(count) * 16);
                   for (int r = 0; r < count; ++r)
                     for (int c = 0; c < 16; ++c)
                       out[static_cast<std::size_t>(r * 16 + c)] = value(first_row + r, c);
                 }};
  struct Case {
    const char* what;
    std::optional<ValueRange> range;
    ValueRange expected;
  } cases[] = {
      {"a range given, made symmetric about 0", ValueRange{-2, 8}, {-8, 8}},
      // 64 values, 1 NaN: 63 valid, of which -100 x 16 .. 100 x 15; the 2nd percentile is -100, the 98th 100.
      {"the range of the values", std::nullopt, {-100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ValuePictureStyle style;
    style.title = "dekad 2024-06-21 to 2024-06-30";
    style.variable = "ndvi_difference";
    style.units = "1";
    style.palette = Palette::kBrownGreen;
    style.centre = 0;
    style.range = c.range;
    style.size = 16;
    TempDir dir;
    WriteValuePicture(dir / "p.png", grid, style);
    const PngPicture png = ReadPng(dir / "p.png");
    ASSERT_EQ(png.width, 16 + kLegendWidth);
    ASSERT_EQ(png.height, kLeastPreviewHeight);
    const auto entry = [&](double v) {
      return PaletteColour(Palette::kBrownGreen, RampIndex(RampPosition(v, c.expected)));
    };
    for (int col = 0; col < 16; ++col) {
      EXPECT_TRUE(Is(png.At(col, 0), entry(col - 8))) << col;
      EXPECT_TRUE(Is(png.At(col, 1), PaletteColour(Palette::kBrownGreen, kCentreEntry))) << col;
      EXPECT_TRUE(Is(png.At(col, 2), col == 0 ? kMissingColour : PaletteColour(Palette::kBrownGreen, 255)))
          << col;
      EXPECT_TRUE(Is(png.At(col, 3), PaletteColour(Palette::kBrownGreen, 0))) << col;
      for (int y = 4; y < png.height; ++y) ASSERT_EQ(png.At(col, y).alpha, 0) << col << ", " << y;
    }
    // The swatch of no value under the bar, at the bottom of the legend.
    EXPECT_TRUE(Is(png.At(16 + 12 + 9, png.height - 12 - 6), kMissingColour));
  }
}

}  // namespace
}  // namespace quorvel
