#include "convert/bil_format.h"

#include <gtest/gtest.h>

#include <string_view>

#include "image/six_byte_real.h"
#include "platform/file_system.h"

namespace quorvel {
namespace {

double HeldInSixBytes(long double nominal) {
  return static_cast<double>(ToExtended(FromExtended(nominal)));
}

TEST(MapValueFormatTest, FourDecimalsRoundedHalfAwayFromZero) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {20.0f, "20.0000"},
      {45.0f, "45.0000"},
      {0.03125f, "0.0313"},  // a tie at the fifth decimal rounds away from zero
      {-0.03125f, "-0.0313"},
      {24.123456789f, "24.1235"},  // single precision first: held as 24.12345695...
      {1.0f / 112, "0.0089"},
      {-0.00004f, "0.0000"},   // rounds to zero: no sign
      {-0.00006f, "-0.0001"},  // held as -0.0000599999998..., the 5 rounds up
      {0.00005f, "0.0000"},    // held as 0.0000499999987...
      {9.99995f, "10.0000"},   // held as 9.9999504...: the carry runs through
      {0.99995f, "0.9999"},    // held as 0.9999499917...
      {179.99995f, "180.0000"},
      {-180.0f, "-180.0000"},
      {0.25f, "0.2500"},
      {123456.78125f, "123456.7813"},      // ten significant digits
      {1234567.875f, "1234567.8750"},      // at most ten significant digits, zeros after them
      {12345678901.0f, "1.234567885E10"},  // held as 12345678848: more than ten integer digits
      {1e10f, "1E10"},
      {-3e20f, "-3.00000006E20"},  // held as -300000006012263202816
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMapValue(c.value, "."), c.text) << c.text;
}

TEST(MapValueFormatTest, UsesTheDecimalSymbol) {
  EXPECT_EQ(FormatMapValue(20.0f, ","), "20,0000");
  EXPECT_EQ(FormatMapValue(-0.00004f, ","), "0,0000");
}

TEST(FormulaNumberFormatTest, FifteenDigitsPlainOrScientific) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {-10.0, "-10"},
      {0.004, "0.004"},
      {123.456, "123.456"},
      {-0.3203125, "-0.3203125"},
      {HeldInSixBytes(0.1L), "0.100000000000023"},
      {HeldInSixBytes(0.01L), "0.0100000000000051"},
      {HeldInSixBytes(0.00001L), "9.99999999999612E-6"},
      {HeldInSixBytes(-1.024L), "-1.02399999999943"},
      {1e-5, "1E-5"},
      {0.0001, "0.0001"},                 // the lower bound of plain notation
      {9.999999999999995e-05, "0.0001"},  // decided after rounding
      {0.000099999, "9.9999E-5"},
      {1.5e20, "1.5E20"},
      {1e15, "1E15"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.9, "1E15"},
      {1234567890123455.0, "1.23456789012346E15"},  // a tie at the 15th digit
      {-2.5e-7, "-2.5E-7"},
      // 1.35599721025954999698...: to 18 digits it is ...955500, and only then is the 15th digit rounded.
      {1.355997210259555, "1.35599721025956"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFormulaNumber(c.value, "."), c.text) << c.text;
}

TEST(FormulaNumberFormatTest, UsesTheDecimalSymbol) {
  EXPECT_EQ(FormatFormulaNumber(0.5, ","), "0,5");
  EXPECT_EQ(FormatFormulaNumber(1.5e20, ","), "1,5E20");
}

TEST(OutputNamesTest, ExtensionsAndLayerName) {
  // The layer is the raster's name after the system's separators: on Linux only "/" (":" and "\\" are
  // characters of a file name), on Windows "\\", "/" and a drive's ":".
  const bool windows = std::string_view(kFileNameSeparators).find(':') != std::string_view::npos;
  const struct {
    const char* output;
    const char* header;
    const char* raster;
    const char* layer;          // on Linux
    const char* windows_layer;  // on Windows
  } cases[] = {
      {"C:\\maps\\ndvi.BIL", "C:\\maps\\ndvi.hdr", "C:\\maps\\ndvi.bil", "C:\\maps\\ndvi.bil", "ndvi.bil"},
      {"C:\\old.maps\\out", "C:\\old.maps\\out.hdr", "C:\\old.maps\\out.bil", "C:\\old.maps\\out.bil",
       "out.bil"},
      {"out/ndvi_2024-01-01T10:30.img", "out/ndvi_2024-01-01T10:30.hdr", "out/ndvi_2024-01-01T10:30.bil",
       "ndvi_2024-01-01T10:30.bil", "30.bil"},
      {"out/a\\b.v2", "out/a\\b.hdr", "out/a\\b.bil", "a\\b.bil", "b.bil"},
      {"/data/old.maps/out", "/data/old.maps/out.hdr", "/data/old.maps/out.bil", "out.bil", "out.bil"},
      {"/data/ndvi.2001.bil", "/data/ndvi.2001.hdr", "/data/ndvi.2001.bil", "ndvi.2001.bil", "ndvi.2001.bil"},
      {"D:ndvi", "D:ndvi.hdr", "D:ndvi.bil", "D:ndvi.bil", "ndvi.bil"},
      {"\\\\server\\share\\10.30.bil", "\\\\server\\share\\10.30.hdr", "\\\\server\\share\\10.30.bil",
       "\\\\server\\share\\10.30.bil", "10.30.bil"},
      {"out", "out.hdr", "out.bil", "out.bil", "out.bil"},
      {"", ".hdr", ".bil", ".bil", ".bil"},
      {"dir/", "dir/.hdr", "dir/.bil", ".bil", ".bil"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceExtension(c.output, ".hdr"), c.header) << c.output;
    EXPECT_EQ(ReplaceExtension(c.output, ".bil"), c.raster) << c.output;
    EXPECT_EQ(LayerName(c.output), windows ? c.windows_layer : c.layer) << c.output;
  }
}

}  // namespace
}  // namespace quorvel
