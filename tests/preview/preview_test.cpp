#include "preview/preview.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/IdaImg.h"
#include "platform/errors.h"
#include "preview/palettes.h"
#include "preview/viridis.h"
#include "tests/support/error_box_recorder.h"
#include "tests/support/image_writer.h"
#include "tests/support/png_reader.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::ErrorBoxRecorder;
using testing::PngPicture;
using testing::ReadPng;
using testing::Rgba;
using testing::TempDir;
using testing::TestImage;
namespace fs = std::filesystem;

bool IsOpaque(const Rgba& p) {
  return p.alpha == 255;
}

// How far apart two colours are, the largest difference of a channel.
int Distance(const Rgba& p, Rgb c) {
  return std::max({std::abs(p.red - c.red), std::abs(p.green - c.green), std::abs(p.blue - c.blue)});
}

// A kind-1 image of 64 rows by 256 columns, drawn 128 pixels wide: each picture pixel covers 2 x 2 pixels.
//   rows 0-31:   a ramp, byte = column (2 at the least), so the picture's columns climb the ramp;
//   rows 32-63, columns 0-127:   missing bytes (0 and 1), picture columns 0-63, rows 16-31;
//   rows 32-63, columns 128-255: a constant 200, except that one pixel of each 2 x 2 block in columns
//                                128-131 is missing (those picture pixels keep the constant's colour).
TestImage RegionsImage() {
  TestImage image = TestImage::Geographic(64, 256, 10.0L, 20.0L, 0.01L);
  image.title = "Regions: ramp, missing block, constant patch";
  std::vector<std::uint8_t> pixels;
  for (int row = 0; row < 64; ++row) {
    for (int col = 0; col < 256; ++col) {
      std::uint8_t b;
      if (row < 32) {
        b = static_cast<std::uint8_t>(std::max(col, 2));
      } else if (col < 128) {
        b = static_cast<std::uint8_t>((row + col) % 2);
      } else if (col < 132 && row % 2 == 0 && col % 2 == 0) {
        b = 0;
      } else {
        b = 200;
      }
      pixels.push_back(b);
    }
  }
  image.pixels = pixels;
  return image;
}

TEST(WritePreviewTest, RegionsComeBackInThePng) {
  TempDir dir;
  RegionsImage().WriteTo(dir / "regions.img");
  TIdaImg image(nullptr);
  ASSERT_TRUE(WritePreview(dir / "regions.img", dir / "regions.png", image, 128));
  EXPECT_FALSE(image.IsOpen());

  const PngPicture png = ReadPng(dir / "regions.png");
  ASSERT_EQ(png.width, 128 + kLegendWidth);
  ASSERT_EQ(png.height, kLeastPreviewHeight);  // the picture is 32 high; the legend needs more

  // Transparent exactly where no pixel is valid: the missing block, and the canvas below the picture.
  for (int y = 0; y < png.height; ++y) {
    for (int x = 0; x < 128; ++x) {
      const bool missing = y >= 32 || (y >= 16 && x < 64);
      ASSERT_EQ(png.At(x, y).alpha, missing ? 0 : 255) << "picture pixel " << x << ", " << y;
    }
  }

  // The ramp climbs viridis from its dark end to its light end: green never falls and rises over every eight
  // columns, blue falls towards the yellow end.
  for (int y = 0; y < 16; ++y) {
    for (int x = 1; x < 128; ++x) EXPECT_GE(png.At(x, y).green, png.At(x - 1, y).green) << x << ", " << y;
    for (int x = 8; x < 128; x += 8) EXPECT_GT(png.At(x, y).green, png.At(x - 8, y).green) << x << ", " << y;
  }
  EXPECT_LE(Distance(png.At(0, 0), ViridisColour(0)), 2);      // mean byte 2.5: the low end
  EXPECT_LE(Distance(png.At(127, 0), ViridisColour(254)), 2);  // mean byte 254.5
  EXPECT_GT(png.At(0, 0).blue, png.At(0, 0).green);
  EXPECT_GT(png.At(127, 0).red, png.At(127, 0).blue);

  // The constant patch is one colour, the ramp's colour where it passes 200, also where some pixels are
  // missing.
  const Rgba patch = png.At(100, 20);
  for (int y = 16; y < 32; ++y) {
    for (int x = 64; x < 128; ++x) {
      ASSERT_EQ(Distance(png.At(x, y), {patch.red, patch.green, patch.blue}), 0) << x << ", " << y;
    }
  }
  EXPECT_LE(Distance(png.At(100, 0), {patch.red, patch.green, patch.blue}), 2);  // ramp mean 200.5

  // The legend strip: opaque, dark text at the top (title and kind), and a colour bar from viridis' light
  // end at its top to its dark end at its bottom.
  int ink_at_top = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 128; x < png.width; ++x) {
      ASSERT_TRUE(IsOpaque(png.At(x, y)));
      if (png.At(x, y).red < 100 && png.At(x, y).green < 100 && png.At(x, y).blue < 100) ++ink_at_top;
    }
  }
  EXPECT_GT(ink_at_top, 100);
  const int bar_x = 128 + 12 + 9;
  int bar_top = -1, bar_bottom = -1;
  for (int y = 0; y < png.height; ++y) {
    const Rgba& p = png.At(bar_x, y);
    if (Distance(p, ViridisColour(255)) <= 2 && bar_top < 0) bar_top = y;
    if (Distance(p, ViridisColour(0)) <= 2) bar_bottom = y;
  }
  ASSERT_GE(bar_top, 0) << "no light end on the bar";
  ASSERT_GT(bar_bottom, bar_top + 100) << "no dark end below it";
  // Tick labels beside the bar: dark pixels to its right between its ends.
  int label_ink = 0;
  for (int y = bar_top; y <= bar_bottom; ++y) {
    for (int x = bar_x + 20; x < png.width; ++x) label_ink += png.At(x, y).green < 100 ? 1 : 0;
  }
  EXPECT_GT(label_ink, 60);
}

// The ramp runs over physical values: a negative slope puts the highest byte at the dark end. Over the kind's
// valid range (the default but for kind 200), or over a range given or found from the values (kind 200's
// default): a flat image's one value is then the ramp's middle, and a value beyond a range given its nearer
// end.
TEST(WritePreviewTest, RampFollowsPhysicalValues) {
  const PictureRange valid{PictureRange::From::kValidRange, {0, 0}};
  struct Case {
    const char* what;
    std::uint8_t kind;
    long double slope;
    std::uint8_t byte;
    int ramp_index;
    PictureRange range = {};
  } cases[] = {
      {"kind 1, highest byte", 1, 0, 255, 255},
      {"kind 1, lowest valid byte", 1, 0, 2, 0},
      {"kind 200, slope -0.01, highest valid byte", 200, -0.01L, 253, 0, valid},
      {"kind 200, slope -0.01, byte 0", 200, -0.01L, 0, 255, valid},
      {"kind 200, slope 0: one value, the middle", 200, 0.0L, 17, 128, valid},
      {"kind 200 by default: its one value, the middle", 200, -0.01L, 253, 128},
      {"kind 1, auto: its one value, the middle", 1, 0, 2, 128, {PictureRange::From::kValues, {0, 0}}},
      // Kind 1's byte 200 is (200 - 82) / 256 = 0.4609375.
      {"kind 1, below a range given", 1, 0, 200, 0, {PictureRange::From::kGiven, {0.5L, 0.6L}}},
      {"kind 1, above a range given", 1, 0, 200, 255, {PictureRange::From::kGiven, {0.1L, 0.2L}}},
      {"kind 1, three quarters up a range given",
       1,
       0,
       200,
       191,
       {PictureRange::From::kGiven, {0.25L, 0.53125L}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestImage test = TestImage::Geographic(20, 20, 10.0L, 20.0L, 0.1L);
    test.kind = c.kind;
    test.slope = testing::Six(c.slope);
    test.intercept = testing::Six(1.0L);
    test.decimals = 2;
    test.pixels = std::vector<std::uint8_t>(400, c.byte);
    test.WriteTo(dir / "flat.img");
    TIdaImg image(nullptr);
    ASSERT_TRUE(WritePreview(dir / "flat.img", dir / "flat.png", image, 16, c.range)) << c.what;
    const PngPicture png = ReadPng(dir / "flat.png");
    ASSERT_EQ(png.width, 16 + kLegendWidth) << c.what;
    EXPECT_EQ(Distance(png.At(8, 8), ViridisColour(c.ramp_index)), 0) << c.what;
    EXPECT_TRUE(IsOpaque(png.At(8, 8))) << c.what;
  }
}

// Missing pixels: transparent, as the margin below the picture is, over the kind's valid range; in the colour
// of no value, which the legend shows, over any other range. Kind 200's default is the range of its values.
TEST(WritePreviewTest, MissingPixelsHaveAColourOfTheirOwnOverAChosenRange) {
  TempDir dir;
  for (const std::uint8_t kind : {1, 200}) {
    TestImage test = TestImage::Geographic(8, 16, 10.0L, 20.0L, 0.1L);
    test.kind = kind;
    test.slope = testing::Six(0.5L);
    test.intercept = testing::Six(0.0L);
    std::vector<std::uint8_t> pixels(128, 100);
    pixels[0] = kind == 1 ? 0 : 254;   // the kind's missing value
    if (kind == 200) pixels[1] = 255;  // invalid
    test.pixels = pixels;
    test.WriteTo(dir / "m.img");
    for (const bool chosen : {false, true}) {
      SCOPED_TRACE(std::to_string(kind) + (chosen ? ", range given" : ", default"));
      const PictureRange range = chosen ? PictureRange{PictureRange::From::kGiven, {0, 100}} : PictureRange{};
      TIdaImg image(nullptr);
      ASSERT_TRUE(WritePreview(dir / "m.img", dir / "m.png", image, 16, range));
      const PngPicture png = ReadPng(dir / "m.png");
      const bool coloured = chosen || kind == 200;
      const Rgba& missing = png.At(0, 0);
      if (coloured) {
        EXPECT_EQ(Distance(missing, kMissingColour), 0);
        EXPECT_EQ(missing.alpha, 255);
        EXPECT_EQ(Distance(png.At(16 + 12 + 9, png.height - 12 - 6), kMissingColour), 0) << "the legend's";
      } else {
        EXPECT_EQ(missing.alpha, 0);
      }
      if (kind == 200) {
        EXPECT_EQ(png.At(1, 0).alpha, coloured ? 255 : 0);
      }
      EXPECT_EQ(png.At(0, 8).alpha, 0) << "the margin below the picture";
      EXPECT_TRUE(IsOpaque(png.At(5, 5)));
    }
  }
}

struct Failure {
  bool written;
  std::string error;
};

Failure Preview(const std::string& input, const std::string& png, int size = 64) {
  TIdaImg image(nullptr);
  Failure outcome{false, ""};
  try {
    outcome.written = WritePreview(input, png, image, size);
  } catch (const Error& e) {
    outcome.error = e.what();
  }
  EXPECT_FALSE(image.IsOpen()) << "the component is closed on every path";
  return outcome;
}

TEST(WritePreviewTest, FailuresLeaveNoPicture) {
  TempDir dir;
  TestImage good = TestImage::Geographic(8, 8, 10.0L, 20.0L, 0.1L);
  TestImage cut = good;
  cut.file_size = 512 + 20;
  cut.WriteTo(dir / "short.img");
  TestImage empty = good;
  empty.rows = 0;
  empty.WriteTo(dir / "empty.img");
  TestImage negative = good;
  negative.cols = -3;
  negative.WriteTo(dir / "negative.img");
  TestImage invalid = good;
  invalid.kind = 2;
  invalid.WriteTo(dir / "invalid.img");
  good.WriteTo(dir / "good.png");  // an image that happens to be named like a picture

  ErrorBoxRecorder boxes;
  struct Case {
    std::string input, png, error;
    int size = 64;
  } cases[] = {
      {dir / "short.img", dir / "short.png", "Read beyond end of file"},
      {dir / "empty.img", dir / "empty.png", "No pixels to draw: 0 rows, 8 columns"},
      {dir / "negative.img", dir / "negative.png", "Invalid image size: 8 rows, -3 columns"},
      {dir / "good.png", dir / "good.png",
       "Cannot create file " + dir / "good.png" + ": it is the input image"},
      {dir / "short.img", dir / "no such folder/short.png", "Read beyond end of file"},
      {dir / "good.png", dir / "no such folder/good.png",
       "Cannot create file " + dir / "no such folder/good.png"},
      {dir / "good.png", dir / "big.png", "Invalid picture size: 4097 pixels", 4097},
      {dir / "missing.img", dir / "missing.png", "File not found"},
  };
  for (const Case& c : cases) {
    const Failure f = Preview(c.input, c.png, c.size);
    EXPECT_FALSE(f.written) << c.input;
    EXPECT_EQ(f.error, c.error) << c.input;
  }
  const Failure f = Preview(dir / "invalid.img", dir / "invalid.png");
  EXPECT_FALSE(f.written);
  EXPECT_EQ(f.error, "");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"No valid image attached"});
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"empty.img", "good.png", "invalid.img", "negative.img", "short.img"}));
}

// The picture as an addition to a form says whether an earlier run's picture is whole: the picture it drew
// is, and neither a missing one, one cut short by a byte, another file of its name nor a folder is.
TEST(PictureAdditionTest, OnlyAWholePictureIsComplete) {
  TempDir dir;
  TestImage::Geographic(20, 30, 45, 20, 0.5L).WriteTo(dir / "in.img");
  const FormAddition picture = PictureAddition(64);
  TIdaImg image(nullptr);
  picture.write(dir / "in.img", dir / "in.png", image);
  ASSERT_TRUE(picture.complete);
  EXPECT_TRUE(picture.complete(dir / "in.img", dir / "in.png"));
  const std::vector<std::uint8_t> whole = testing::ReadFileBytes(dir / "in.png");
  testing::WriteFileBytes(dir / "in.png", {whole.begin(), whole.end() - 1});
  EXPECT_FALSE(picture.complete(dir / "in.img", dir / "in.png")) << "cut short";
  testing::WriteFileText(dir / "in.png", "a note of more than twenty bytes, not a picture");
  EXPECT_FALSE(picture.complete(dir / "in.img", dir / "in.png")) << "another file";
  fs::remove(dir / "in.png");
  EXPECT_FALSE(picture.complete(dir / "in.img", dir / "in.png")) << "missing";
  fs::create_directory(dir / "in.png");
  EXPECT_FALSE(picture.complete(dir / "in.img", dir / "in.png")) << "a folder";
}

}  // namespace
}  // namespace quorvel
