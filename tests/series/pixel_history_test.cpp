#include "series/pixel_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convert/georeference.h"
#include "image/image_header.h"
#include "series/cube_writer.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;

constexpr int kDates = 3;

std::vector<std::uint8_t> DateBytes(const TestImage& image, int d) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(image.rows) * image.cols);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + d * 101);
  return pixels;
}

// The history at the centre of every pixel, from the images and from both cubes in both forms (NetCDF and
// Zarr): the same pixel, periods, names, bytes and values each way, the bytes those of the images (out of
// the valid range, the missing value).
TEST(PixelHistoryTest, TheImagesAndTheirCubesGiveTheSameHistoryAtEveryPixel) {
  TestImage geostationary = testing::Projected(5, 0, 0, 0.1L);
  geostationary.kind = 10;
  const struct {
    const char* what;
    TestImage image;
    float (*value)(int byte);  // the kind's calibration, exact in float
  } grids[] = {
      {"geographic, kind 1", TestImage::Geographic(5, 7, 10, 30, 0.5L),
       [](int byte) { return static_cast<float>(byte / 256.0 - 82 / 256.0); }},
      {"geostationary view, kind 10 (x and y scaled in the cube)", geostationary,
       [](int byte) { return static_cast<float>(byte); }},
  };
  for (const auto& grid : grids) {
    SCOPED_TRACE(grid.what);
    TempDir dir;
    std::vector<DatedImage> images;
    for (int d = kDates - 1; d >= 0; --d) {  // given out of order
      TestImage image = grid.image;
      image.pixels = DateBytes(image, d);
      const std::string path = dir / ("p" + std::to_string(d) + ".img");
      image.WriteTo(path);
      const CivilDate day = DateOfDay(19000 + d);
      images.push_back({path, {day, day, PeriodKind::kDay}});
    }
    CubeOptions physical;
    physical.values = PixelValues::kPhysical;
    WriteCube(images, dir / "stored.nc", {});
    WriteCube(images, dir / "physical.nc", physical);
    WriteCube(images, dir / "stored.zarr", {});
    WriteCube(images, dir / "physical.zarr", physical);

    const ImageHeader header = LoadImageHeader(images[0].path).header;
    const Georeference place = GeoreferenceOf(header);
    ASSERT_TRUE(place.crs);
    const GeographicInverse inverse(place.crs->proj);
    const AffineTransform& t = *place.transform;
    std::vector<EarthPoint> points;
    for (int r = 0; r < header.Rows; ++r) {
      for (int c = 0; c < header.Cols; ++c) {
        const auto lonlat = inverse(t.centre_x + c * t.dx, t.centre_y - r * t.dy);
        ASSERT_TRUE(lonlat);
        points.push_back({std::to_string(r) + "," + std::to_string(c), lonlat->first, lonlat->second});
      }
    }
    const std::vector<HistoryRecord> from_images = HistoryFromImages(points, images);
    const std::vector<HistoryRecord> from_stored = HistoryFromCube(points, dir / "stored.nc");
    const std::vector<HistoryRecord> from_physical = HistoryFromCube(points, dir / "physical.nc");
    const std::vector<HistoryRecord> from_stored_zarr = HistoryFromCube(points, dir / "stored.zarr");
    const std::vector<HistoryRecord> from_physical_zarr = HistoryFromCube(points, dir / "physical.zarr");
    ASSERT_EQ(from_images.size(), points.size() * kDates);
    ASSERT_EQ(from_stored.size(), from_images.size());
    ASSERT_EQ(from_physical.size(), from_images.size());
    ASSERT_EQ(from_stored_zarr.size(), from_images.size());
    ASSERT_EQ(from_physical_zarr.size(), from_images.size());
    for (std::size_t i = 0; i < from_images.size(); ++i) {
      const std::size_t pixel = i / kDates;
      const int d = static_cast<int>(i % kDates);
      SCOPED_TRACE("pixel " + points[pixel].text + ", date " + std::to_string(d));
      const HistoryRecord& image = from_images[i];
      const std::uint8_t raw = DateBytes(grid.image, d)[pixel];
      const std::uint8_t held =
          raw < header.LowestValid || raw > header.HighestValid ? header.MissingValue : raw;
      EXPECT_EQ(image.point, points[pixel].text);
      EXPECT_EQ(image.period.start, DateOfDay(19000 + d));
      EXPECT_EQ(image.image, "p" + std::to_string(d) + ".img");
      EXPECT_EQ(image.byte, held);
      if (held < header.LowestValid || held > header.HighestValid) {
        EXPECT_TRUE(image.missing());
      } else {
        EXPECT_EQ(image.value, grid.value(held));
      }
      for (const HistoryRecord* cube :
           {&from_stored[i], &from_physical[i], &from_stored_zarr[i], &from_physical_zarr[i]}) {
        EXPECT_EQ(cube->point, image.point);
        EXPECT_EQ(cube->period.start, image.period.start);
        EXPECT_EQ(cube->period.end, image.period.end);
        EXPECT_EQ(cube->image, image.image);
        EXPECT_EQ(cube->value, image.value);
      }
      EXPECT_EQ(from_stored[i].byte, image.byte);
      EXPECT_EQ(from_stored_zarr[i].byte, image.byte);
      EXPECT_FALSE(from_physical[i].byte);
      EXPECT_FALSE(from_physical_zarr[i].byte);
    }
  }
}

// A cube of one row or one column gives no pixel size, so no point can be placed in it; its images can.
TEST(PixelHistoryTest, ACubeOfOneRowOrColumnPlacesNoPoint) {
  for (const auto& [rows, cols] : {std::pair<std::int16_t, std::int16_t>{1, 7}, {5, 1}}) {
    SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols));
    TempDir dir;
    TestImage::Geographic(rows, cols, 10, 30, 0.5L).WriteTo(dir / "a.img");
    const std::vector<DatedImage> images = {{dir / "a.img", {{2024, 1, 1}, {2024, 1, 1}, PeriodKind::kDay}}};
    WriteCube(images, dir / "c.nc", {});
    const std::vector<EarthPoint> points = {{"30.1,9.9", 30.1, 9.9}};
    EXPECT_EQ(HistoryFromImages(points, images).size(), 1u);
    try {
      HistoryFromCube(points, dir / "c.nc");
      ADD_FAILURE() << "placed";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                dir / "c.nc: a cube of one row or column has no pixel size to place points by");
    }
  }
}

}  // namespace
}  // namespace quorvel
