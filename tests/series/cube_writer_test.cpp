#include "series/cube_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "series/netcdf_file.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;

Period Dekad(int year, int month, int dekad) {
  const int first = 1 + 10 * (dekad - 1);
  return {{year, month, first},
          {year, month, dekad == 3 ? DaysInMonth(year, month) : first + 9},
          PeriodKind::kDekad};
}

// Three dekads of a 5 x 7 geographic image of kind 1, each with its own bytes (0 and 1 are missing).
std::vector<DatedImage> ThreeDekads(const TempDir& dir) {
  std::vector<DatedImage> images;
  for (int d = 1; d <= 3; ++d) {
    TestImage image = TestImage::Geographic(5, 7, 10, 30, 0.5L);
    std::vector<std::uint8_t> pixels(35);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + d);
    image.pixels = pixels;
    const std::string path = dir / ("d" + std::to_string(d) + ".img");
    image.WriteTo(path);
    images.push_back({path, Dekad(2024, 2, d)});
  }
  return images;
}

TEST(TimeCubeTest, StoredBytesGoInTheOrderOfThePeriodsWithOutOfRangeBytesMissing) {
  TempDir dir;
  std::vector<DatedImage> images = ThreeDekads(dir);
  std::swap(images[0], images[2]);  // given out of order
  WriteCube(images, dir / "cube.nc", {});
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"cube.nc", "d1.img", "d2.img", "d3.img"}));

  const NetcdfFile cube = NetcdfFile::OpenRead(dir / "cube.nc");
  const int value = cube.Variable("value");
  EXPECT_EQ(cube.ShapeOf(value), (std::vector<std::size_t>{3, 5, 7}));
  std::vector<std::uint8_t> bytes(105);
  cube.Read(value, {0, 0, 0}, {3, 5, 7}, bytes.data());
  for (std::size_t t = 0; t < 3; ++t) {
    for (std::size_t i = 0; i < 35; ++i) {
      const auto stored = static_cast<std::uint8_t>(i * 7 + t + 1);
      EXPECT_EQ(bytes[t * 35 + i], stored < 2 ? 0 : stored) << "date " << t << ", pixel " << i;
    }
  }
  EXPECT_EQ(cube.ReadStrings(cube.Variable("image")),
            (std::vector<std::string>{"d1.img", "d2.img", "d3.img"}));
  std::vector<double> bounds(6);
  cube.Read(cube.Variable("time_bnds"), {0, 0}, {3, 2}, bounds.data());
  // 2024-02-01 is day 19754; the third dekad of a leap February ends on the 29th: its bound is March 1st.
  EXPECT_EQ(bounds, (std::vector<double>{19754, 19764, 19764, 19774, 19774, 19783}));
  EXPECT_EQ(cube.Doubles(value, "_FillValue"), std::vector<double>{0});
  EXPECT_EQ(cube.Doubles(value, "valid_range"), (std::vector<double>{2, 255}));
}

TEST(TimeCubeTest, ImagesThatDoNotFitFailBeforeAnythingIsCreated) {
  const auto changed = [](const std::function<void(TestImage&)>& change) {
    TestImage image = TestImage::Geographic(5, 7, 10, 30, 0.5L);
    change(image);
    return image;
  };
  const struct {
    const char* what;
    TestImage second;
    Period period;
    std::string message;  // "@" stands for the folder
  } cases[] = {
      {"another size", changed([](TestImage& i) { i.cols = 8; }), Dekad(2024, 3, 1),
       "another grid than @/first.img: size 5 x 8 pixels against 5 x 7"},
      {"another projection", changed([](TestImage& i) { i.projection_code = 6; }), Dekad(2024, 3, 1),
       "another grid than @/first.img: projection code 6 against 3"},
      {"another pixel size", changed([](TestImage& i) { i.Real(5, 0.25L); }), Dekad(2024, 3, 1),
       "another grid than @/first.img: R5 0.25 against 0.5"},
      {"another kind", changed([](TestImage& i) { i.kind = 6; }), Dekad(2024, 3, 1),
       "another kind than @/first.img: image kind 6 against 1"},
      {"the same period", changed([](TestImage&) {}), Dekad(2024, 2, 1),
       "the same period as @/first.img: dekad 2024-02-01 to 2024-02-10"},
      {"an overlapping period", changed([](TestImage&) {}),
       Period{{2024, 2, 10}, {2024, 2, 10}, PeriodKind::kDay},
       "its period overlaps that of @/first.img: day 2024-02-10 against dekad 2024-02-01 to 2024-02-10"},
      {"pixels cut short", changed([](TestImage& i) { i.file_size = 512 + 30; }), Dekad(2024, 3, 1),
       "the file ends after 30 of its 35 pixel bytes"},
      {"not an image", changed([](TestImage& i) { i.kind = 99; }), Dekad(2024, 3, 1),
       "not a valid image: unknown image kind 99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TestImage::Geographic(5, 7, 10, 30, 0.5L).WriteTo(dir / "first.img");
    c.second.WriteTo(dir / "second.img");
    testing::WriteFileText(dir / "cube.nc", "an earlier cube");
    try {
      WriteCube({{dir / "first.img", Dekad(2024, 2, 1)}, {dir / "second.img", c.period}}, dir / "cube.nc",
                {});
      ADD_FAILURE() << "written";
    } catch (const CubeImageError& e) {
      EXPECT_EQ(e.image(), dir / "second.img");
      std::string expected = c.message;
      if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, dir.path());
      EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"cube.nc", "first.img", "second.img"}));
    EXPECT_EQ(testing::ReadFileText(dir / "cube.nc"), "an earlier cube");
  }
}

TEST(TimeCubeTest, AnImageWithoutACoordinateSystemOrAnOutputOntoAnInputIsRefused) {
  TempDir dir;
  TestImage image = TestImage::Geographic(5, 7, 10, 30, 0.5L);
  image.projection_code = 0;
  image.WriteTo(dir / "a.img");
  try {
    WriteCube({{dir / "a.img", Dekad(2024, 1, 1)}}, dir / "cube.nc", {});
    ADD_FAILURE() << "written";
  } catch (const CubeImageError& e) {
    EXPECT_EQ(std::string(e.what()), "no coordinate system: projection code 0 has no coordinate system");
  }
  TestImage::Geographic(5, 7, 10, 30, 0.5L).WriteTo(dir / "b.img");
  try {
    WriteCube({{dir / "b.img", Dekad(2024, 1, 1)}}, dir / "b.img", {});
    ADD_FAILURE() << "written";
  } catch (const CreateFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + dir / "b.img: it is the input image");
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.img", "b.img"}));
}

// An interruption at every check in turn, up to the last before the rename: the earlier cube stays and no
// temporary file is left. Enough dates for two time chunks, and rows for two bands.
TEST(TimeCubeTest, AnInterruptionAtAnyCheckLeavesNothingBehind) {
  TempDir dir;
  std::vector<DatedImage> images;
  for (int d = 0; d < 30; ++d) {
    TestImage image = TestImage::Geographic(130, 3, 10, 30, 0.5L);
    const std::string path = dir / ("i" + std::to_string(d) + ".img");
    image.WriteTo(path);
    const CivilDate day = DateOfDay(19000 + d);
    images.push_back({path, {day, day, PeriodKind::kDay}});
  }
  testing::WriteFileText(dir / "cube.nc", "an earlier cube");
  const std::vector<std::string> before = dir.Entries();
  int interrupt_at = 1;
  for (;; ++interrupt_at) {
    SCOPED_TRACE("interrupted at check " + std::to_string(interrupt_at));
    int checks = 0;
    CubeOptions options;
    options.check_interrupted = [&] {
      if (++checks == interrupt_at) throw Error("interrupted");
    };
    try {
      WriteCube(images, dir / "cube.nc", options);
      break;  // no more checks to interrupt at
    } catch (const Error& e) {
      ASSERT_EQ(std::string(e.what()), "interrupted");
    }
    EXPECT_EQ(dir.Entries(), before);
    EXPECT_EQ(testing::ReadFileText(dir / "cube.nc"), "an earlier cube");
  }
  EXPECT_GT(interrupt_at, 30) << "a check between the images and between the bands";
  EXPECT_EQ(dir.Entries(), before);  // the cube replaced the earlier one, and nothing else is there
}

TEST(TimeCubeTest, PhysicalValuesAreTheFloatsOfTheCalibrationWithNaNWhereMissing) {
  TempDir dir;
  const std::vector<DatedImage> images = ThreeDekads(dir);
  CubeOptions options;
  options.values = PixelValues::kPhysical;
  options.compression = Compression::kNone;
  WriteCube(images, dir / "cube.nc", options);
  const NetcdfFile cube = NetcdfFile::OpenRead(dir / "cube.nc");
  const int value = cube.Variable("value");
  ASSERT_EQ(cube.TypeOf(value), NetcdfType::kFloat);
  std::vector<float> floats(105);
  cube.Read(value, {0, 0, 0}, {3, 5, 7}, floats.data());
  for (std::size_t t = 0; t < 3; ++t) {
    for (std::size_t i = 0; i < 35; ++i) {
      const auto stored = static_cast<std::uint8_t>(i * 7 + t + 1);
      const float v = floats[t * 35 + i];
      if (stored < 2) {
        EXPECT_TRUE(std::isnan(v)) << i;
      } else {
        EXPECT_EQ(v, static_cast<float>(stored / 256.0 - 82 / 256.0)) << i;  // exact in both
      }
    }
  }
  EXPECT_TRUE(std::isnan(cube.Doubles(value, "_FillValue").value().at(0)));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Every value, period and image of a cube.
struct CubeContent {
  std::vector<std::uint8_t> bytes;
  std::vector<float> floats;
  std::vector<double> bounds;
  std::vector<std::string> images;
  bool operator==(const CubeContent&) const = default;
};

CubeContent ContentOf(const std::string& path) {
  const NetcdfFile cube = NetcdfFile::OpenRead(path);
  const int value = cube.Variable("value");
  const std::vector<std::size_t> shape = cube.ShapeOf(value);
  CubeContent c;
  const std::size_t n = shape[0] * shape[1] * shape[2];
  if (cube.TypeOf(value) == NetcdfType::kUbyte) {
    c.bytes.resize(n);
    cube.Read(value, {0, 0, 0}, shape, c.bytes.data());
  } else {
    c.floats.resize(n);
    cube.Read(value, {0, 0, 0}, shape, c.floats.data());
    for (float& f : c.floats) f = std::isnan(f) ? -1e30f : f;  // NaN equal to NaN
  }
  c.bounds.resize(shape[0] * 2);
  cube.Read(cube.Variable("time_bnds"), {0, 0}, {shape[0], 2}, c.bounds.data());
  c.images = cube.ReadStrings(cube.Variable("image"));
  return c;
}

// Five days of a 130 x 3 grid (two bands of rows), each of its own bytes.
std::vector<DatedImage> FiveDays(const TempDir& dir) {
  std::vector<DatedImage> images;
  for (int d = 0; d < 5; ++d) {
    TestImage image = TestImage::Geographic(130, 3, 10, 30, 0.5L);
    std::vector<std::uint8_t> pixels(390);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + d * 51);
    image.pixels = pixels;
    const std::string path = dir / ("day" + std::to_string(d) + ".img");
    image.WriteTo(path);
    const CivilDate day = DateOfDay(19000 + d);
    images.push_back({path, {day, day, PeriodKind::kDay}});
  }
  return images;
}

// Dates added after the cube's last (the copy grows) and among its dates (the copy is written anew) give the
// cube that a stack of every image gives.
TEST(TimeCubeTest, DatesAddedAfterTheLastOrAmongTheDatesGiveTheCubeOfEveryImage) {
  for (const PixelValues values : {PixelValues::kStored, PixelValues::kPhysical}) {
    SCOPED_TRACE(values == PixelValues::kStored ? "stored" : "physical");
    TempDir dir;
    const std::vector<DatedImage> images = FiveDays(dir);
    CubeOptions options;
    options.values = values;
    WriteCube(images, dir / "all.nc", options);
    WriteCube({images[0], images[2]}, dir / "grown.nc", options);
    const CubeResult after = AppendToCube({images[4], images[3]}, dir / "grown.nc", {});
    EXPECT_EQ(after.dates, 4u);
    EXPECT_EQ(after.added, 2u);
    const CubeResult among = AppendToCube({images[1]}, dir / "grown.nc", {});
    EXPECT_EQ(among.dates, 5u);
    EXPECT_TRUE(ContentOf(dir / "grown.nc") == ContentOf(dir / "all.nc"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"all.nc", "day0.img", "day1.img", "day2.img",
                                                       "day3.img", "day4.img", "grown.nc"}));
  }
}

// An interruption at every check of an append, after the cube's last date and among its dates: the cube
// stays byte for byte as it was and nothing is left beside it.
TEST(TimeCubeTest, AnInterruptedAppendLeavesTheCubeAsItWas) {
  TempDir dir;
  const std::vector<DatedImage> images = FiveDays(dir);
  WriteCube({images[0], images[2]}, dir / "cube.nc", {});
  const std::vector<std::uint8_t> cube = testing::ReadFileBytes(dir / "cube.nc");
  const std::vector<std::string> before = dir.Entries();
  for (const bool at_the_end : {true, false}) {
    SCOPED_TRACE(at_the_end ? "at the end" : "among the dates");
    int interrupt_at = 1;
    for (;; ++interrupt_at) {
      SCOPED_TRACE("interrupted at check " + std::to_string(interrupt_at));
      int checks = 0;
      CubeOptions options;
      options.check_interrupted = [&] {
        if (++checks == interrupt_at) throw Error("interrupted");
      };
      try {
        AppendToCube(at_the_end ? std::vector{images[3], images[4]} : std::vector{images[1]}, dir / "cube.nc",
                     options);
        break;
      } catch (const Error& e) {
        ASSERT_EQ(std::string(e.what()), "interrupted");
      }
      EXPECT_EQ(dir.Entries(), before);
      EXPECT_TRUE(testing::ReadFileBytes(dir / "cube.nc") == cube) << "the cube changed";
    }
    EXPECT_GT(interrupt_at, 4) << "a check between the steps, the dates and the bands";
    testing::WriteFileBytes(dir / "cube.nc", cube);
  }
}

}  // namespace
}  // namespace quorvel
