/*
 * Writes small image files, gathers them into cubes as NetCDF files and Zarr stores, and checks
 * what CubeReader gives back or refuses. The expected values are not taken from the reader: pixels
 * are recomputed from a byte formula, and places come from the first image's own header. A stored
 * cube read whole then becomes the reference for reads by date, by block and by pixel, and its
 * calibration table the reference for the physical cube. The refusal tests compare error messages,
 * so rewording one in the reader means changing it here.
 */
#include "series/cube_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert/georeference.h"
#include "image/image_header.h"
#include "series/cube_store.h"
#include "series/cube_writer.h"
#include "series/netcdf_file.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;

// The bytes of date d: another pattern each date, every byte value met across the dates.
std::vector<std::uint8_t> DateBytes(const TestImage& image, int d) {
  // Pixels run row by row. Because 37 is odd, 256 consecutive pixels take 256 different bytes, and
  // the date's term only shifts the sequence: pixel 5 of date 2 gets 185 + 202 = 387, which the
  // cast wraps to 131.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(image.rows) * image.cols);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + d * 101);
  return pixels;
}

// The text goes into the failure trace, while the image serves as a template that is copied for
// each date and given that date's pixels.
struct Grid {
  const char* what;
  TestImage image;
};

std::vector<Grid> Grids() {
  const auto projected = [](std::uint8_t code, std::uint8_t kind, long double r1, long double r2,
                            long double unit) {
    // Projected takes no image kind, so it is set afterwards; the kind decides which bytes are
    // valid and how they turn into physical values.
    TestImage image = testing::Projected(code, r1, r2, unit);
    image.kind = kind;
    return image;
  };
  TestImage albers = projected(8, 0, 23, -96, 100000);
  albers.Real(7, 29.5L).Real(8, 45.5L);
  // Rows for two chunks of 128 and a column count that is no divisor of anything.
  return {
      {"geographic, kind 1 (bytes 0 and 1 missing), two chunks of rows",
       TestImage::Geographic(130, 7, 10, 30, 0.5L)},
      {"geostationary view, kind 10 (254 missing, 255 out of range)", projected(5, 10, 0, 0, 1)},
      {"Albers, kind 0 (every byte valid)", albers},
      {"Goode homolosine, kind 14 (a slope of 0.003)", projected(9, 14, 0, 0, 500000)},
  };
}

constexpr int kDates = 3;

// A date's bytes as the cube holds them: out of the valid range, the missing value.
std::uint8_t Held(const ImageHeader& h, std::uint8_t byte) {
  // Both limits count as valid. The cube does not keep which invalid byte an image had: with a
  // missing value of 254 and a highest valid byte below it, a 255 comes back as 254, so image
  // bytes must pass through here before they are compared.
  return byte < h.LowestValid || byte > h.HighestValid ? h.MissingValue : byte;
}

// Cubes of stored bytes and of physical values, NetCDF files and Zarr stores, read back whole, date by date,
// in a block across chunks and pixel by pixel, against the images' own bytes, places, periods and names. The
// physical cube's floats are the stored cube's bytes through the reader's calibration.
TEST(CubeReaderTest, CubesReadBackAsTheImagesTheyCameFrom) {
  for (const Grid& grid : Grids()) {
    SCOPED_TRACE(grid.what);
    TempDir dir;
    std::vector<DatedImage> images;
    for (int d = 0; d < kDates; ++d) {
      // A copy, so the grid's image stays as it was and DateBytes can work out the same bytes
      // again from it when the cube is read.
      TestImage image = grid.image;
      image.pixels = DateBytes(image, d);
      const std::string path = dir / ("date" + std::to_string(d) + ".img");
      image.WriteTo(path);
      // Both ends belong to a period, so each covers ten days and the next starts right after it:
      // day numbers 19000 to 19009, then 19010 to 19019.
      const CivilDate day = DateOfDay(19000 + 10 * d);
      images.push_back({path, {day, DateOfDay(19000 + 10 * d + 9), PeriodKind::kDekad}});
    }
    // The dates differ in nothing but their pixels and periods, so the first image's header gives
    // the grid, valid range and missing value for all of them.
    const ImageHeader header = LoadImageHeader(images[0].path).header;
    const Georeference place = GeoreferenceOf(header);
    ASSERT_TRUE(place.crs);
    const AffineTransform& t = *place.transform;
    const auto rows = static_cast<std::size_t>(header.Rows), cols = static_cast<std::size_t>(header.Cols);

    // Each form of the cube, the NetCDF file and the Zarr store.
    for (const std::string form : {".nc", ".zarr"}) {
      // The extension in the path is the one thing that tells the writer and the reader which form
      // is meant.
      SCOPED_TRACE(form);
      CubeOptions physical_options;
      physical_options.values = PixelValues::kPhysical;
      WriteCube(images, dir / ("stored" + form), {});
      WriteCube(images, dir / ("physical" + form), physical_options);
      const CubeReader stored(dir / ("stored" + form));
      const CubeReader physical(dir / ("physical" + form));
      EXPECT_EQ(stored.values(), PixelValues::kStored);
      EXPECT_EQ(physical.values(), PixelValues::kPhysical);

      for (const CubeReader* cube : {&stored, &physical}) {
        SCOPED_TRACE(cube->path());
        EXPECT_EQ(cube->path(), cube == &stored ? dir / ("stored" + form) : dir / ("physical" + form));
        // The count is asserted, not just expected, because the loop below indexes the periods and
        // image names by date; the grid's rows and columns are asserted for the same reason.
        ASSERT_EQ(cube->dates(), std::size_t{kDates});
        for (int d = 0; d < kDates; ++d) {
          EXPECT_EQ(cube->periods()[d].start, images[d].period.start);
          EXPECT_EQ(cube->periods()[d].end, images[d].period.end);
          // Images were passed with their directory, but the cube holds the bare file name.
          EXPECT_EQ(cube->images()[d], "date" + std::to_string(d) + ".img");
        }
        const CubeGrid& g = cube->grid();
        ASSERT_EQ(g.rows, rows);
        ASSERT_EQ(g.cols, cols);
        EXPECT_EQ(g.crs_wkt, place.crs->wkt2);
        // The cube's x and y, taken back to the map by the scale, are the images' pixel centres.
        const double scale = g.coordinate_scale;
        // For projection code 5 the cube's coordinates are map distances divided by the
        // satellite's height, which makes them angles: at a height of 36,000,000 m, 3,600 m is
        // held as 0.0001. Other projections keep map units, with a scale of exactly 1.
        EXPECT_EQ(scale, header.ProjectionCode == 5 ? 1 / place.crs->method.satellite_height_m : 1.0);
        // Scaling and unscaling round, so equality is to a billionth of a pixel: for pixels 1000
        // wide, within 0.000001.
        for (std::size_t c = 0; c < cols; ++c)
          EXPECT_NEAR(g.xs[c] / scale, t.centre_x + static_cast<double>(c) * t.dx, 1e-9 * std::fabs(t.dx))
              << c;
        // Rows count downwards from the top, so y falls by dy with each row, hence the minus where
        // x has a plus.
        for (std::size_t r = 0; r < rows; ++r)
          EXPECT_NEAR(g.ys[r] / scale, t.centre_y - static_cast<double>(r) * t.dy, 1e-9 * std::fabs(t.dy))
              << r;
        ASSERT_TRUE(g.transform);
        EXPECT_NEAR(g.transform->dx / scale, t.dx, 1e-9 * std::fabs(t.dx));
        EXPECT_NEAR(g.transform->dy / scale, t.dy, 1e-9 * std::fabs(t.dy));
        // The tolerance follows the pixel size and not the origin itself, which may be zero and
        // would then allow no error.
        EXPECT_NEAR(g.transform->x0 / scale, t.x0, 1e-9 * std::fabs(t.dx));
        EXPECT_NEAR(g.transform->y0 / scale, t.y0, 1e-9 * std::fabs(t.dy));
      }

      // The stored bytes: the whole cube, each date, a block across the chunks, each pixel's history.
      const std::size_t count = kDates * rows * cols;
      std::vector<std::uint8_t> whole(count);
      // A block is given as a first index and a count, not an end, for dates, then rows, then
      // columns. The buffer must hold exactly the product of the three counts.
      stored.Read({0, kDates, 0, rows, 0, cols}, std::span(whole));
      for (int d = 0; d < kDates; ++d) {
        const std::vector<std::uint8_t> bytes = DateBytes(grid.image, d);
        for (std::size_t i = 0; i < rows * cols; ++i)
          ASSERT_EQ(whole[d * rows * cols + i], Held(header, bytes[i])) << "date " << d << ", pixel " << i;
        std::vector<std::uint8_t> date(rows * cols);
        stored.Read({static_cast<std::size_t>(d), 1, 0, rows, 0, cols}, std::span(date));
        EXPECT_TRUE(std::equal(date.begin(), date.end(), whole.begin() + d * rows * cols)) << "date " << d;
      }
      // Dates vary slowest and columns fastest: on a grid of 130 x 7, date 1, row 2, column 3 is
      // at (1 * 130 + 2) * 7 + 3 = 927.
      const auto at = [&](std::size_t d, std::size_t r, std::size_t c) {
        return whole[(d * rows + r) * cols + c];
      };
      // The last two dates, the last four rows and all columns but two on the left and one on the
      // right. With 130 rows these are rows 126 to 129, two on each side of the chunk boundary at
      // 128, so the reader must join pieces and place them by the block's own widths.
      const CubeBlock across{1, 2, rows - 4, 4, 2, cols - 3};
      std::vector<std::uint8_t> block(across.size());
      stored.Read(across, std::span(block));
      for (std::size_t d = 0; d < across.dates; ++d) {
        for (std::size_t r = 0; r < across.rows; ++r) {
          for (std::size_t c = 0; c < across.cols; ++c)
            ASSERT_EQ(block[(d * across.rows + r) * across.cols + c],
                      at(across.first_date + d, across.first_row + r, across.first_col + c));
        }
      }

      // The physical values, pixel by pixel: the stored bytes through the cube's calibration.
      const std::array<float, 256> values = stored.ByteValues();
      // An int counter, since an eight-bit one would wrap from 255 to 0 and the loop would not
      // end.
      for (int byte = 0; byte < 256; ++byte) {
        const bool valid = byte >= header.LowestValid && byte <= header.HighestValid;
        EXPECT_EQ(std::isnan(values[byte]), !valid) << byte;
        if (header.ImageKind == 1 && valid) {
          // Division by 256 is exact in binary, so plain equality holds: byte 82 gives 0 and byte
          // 100 gives 18 / 256 = 0.0703125.
          EXPECT_EQ(values[byte], static_cast<float>(byte / 256.0 - 82 / 256.0));
        }
      }
      for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
          std::vector<std::uint8_t> history(kDates);
          std::vector<float> floats(kDates);
          // One pixel over all dates: the values of a single history lie rows * cols apart in the
          // whole cube but must arrive side by side here.
          stored.Read({0, kDates, r, 1, c, 1}, std::span(history));
          physical.Read({0, kDates, r, 1, c, 1}, std::span(floats));
          for (std::size_t d = 0; d < kDates; ++d) {
            ASSERT_EQ(history[d], at(d, r, c)) << "pixel " << r << ", " << c << ", date " << d;
            const float expected = values[history[d]];
            // NaN equals nothing, itself included, so missing values need their own test; the
            // others must match to the last bit, as both sides come from one calibration.
            if (std::isnan(expected)) {
              ASSERT_TRUE(std::isnan(floats[d])) << "pixel " << r << ", " << c << ", date " << d;
            } else {
              ASSERT_EQ(floats[d], expected) << "pixel " << r << ", " << c << ", date " << d;
            }
          }
        }
      }
    }
  }
}

TEST(CubeReaderTest, BlocksBeyondTheCubeOrOfTheOtherValuesAreRefused) {
  TempDir dir;
  TestImage::Geographic(5, 7, 10, 30, 0.5L).WriteTo(dir / "a.img");
  WriteCube({{dir / "a.img", {{2024, 1, 1}, {2024, 1, 1}, PeriodKind::kDay}}}, dir / "c.nc", {});
  const CubeReader cube(dir / "c.nc");
  // Larger than any block below; first(n) cuts them to the block's size, so each case breaks a
  // single rule and cannot fail for its buffer instead.
  std::vector<std::uint8_t> bytes(64);
  std::vector<float> floats(64);
  const struct {
    const char* what;
    std::function<void()> read;
    std::string message;
  } cases[] = {
      {"a date after the last",
       [&] {
         cube.Read({1, 1, 0, 1, 0, 1}, std::span(bytes).first(1));
       },
       ": a block beyond the cube's 1 dates of 5 x 7 pixels"},
      {"rows past the last",
       [&] {
         // The first row, 3, is inside the cube; the sum is what fails, as 3 + 3 = 6 exceeds 5
         // rows. The columns case does the same with 6 + 2 = 8 against 7.
         cube.Read({0, 1, 3, 3, 0, 1}, std::span(bytes).first(3));
       },
       ": a block beyond the cube's 1 dates of 5 x 7 pixels"},
      {"columns past the last",
       [&] {
         cube.Read({0, 1, 0, 1, 6, 2}, std::span(bytes).first(2));
       },
       ": a block beyond the cube's 1 dates of 5 x 7 pixels"},
      {"a buffer of another size",
       [&] {
         // The block lies within the cube and needs 1 * 2 * 2 = 4 values, but the buffer has 3.
         cube.Read({0, 1, 0, 2, 0, 2}, std::span(bytes).first(3));
       },
       ": a block read into a buffer of another size"},
      {"floats from stored bytes",
       [&] {
         // Block and size both fit here; the element type of the span alone asks for physical
         // values.
         cube.Read({0, 1, 0, 1, 0, 1}, std::span(floats).first(1));
       },
       ": a cube of stored bytes read as physical values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.read();
      ADD_FAILURE() << "read";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), dir / "c.nc" + c.message);
    }
  }
}

// A file that is no cube, or a cube that lacks what the reader needs, fails with a message that names it, in
// either form.
TEST(CubeReaderTest, AFileThatIsNoCubeFailsNamingTheFile) {
  // A cube of 2 dates of 2 x 3 pixels, written piece by piece, without the piece `left_out`.
  const auto write = [](const std::string& path, const std::string& left_out) {
    // The order matters: dimensions, variables and attributes before EndDefinitions, data after
    // it, then Close, and Commit last.
    OutputFiles files;
    const std::unique_ptr<StoreWriter> store = CreateStore(path, files);
    StoreWriter& file = *store;
    const int time = file.DefineDimension("time", 2), y = file.DefineDimension("y", 2),
              x = file.DefineDimension("x", 3), nv = file.DefineDimension("nv", 2);
    const auto define = [&](const std::string& name, ValueType type, const std::vector<int>& dimensions) {
      // The -1 marks a variable left out, and every later write to it is skipped. Some values of
      // left_out, such as "x along y", name no variable: everything is then defined, but one piece
      // gets the wrong shape or lacks an attribute.
      return name == left_out ? -1 : file.DefineVariable(name, type, dimensions);
    };
    // No pixels are written to it, since the cases below open the cube without reading a block.
    const int value = define("value", ValueType::kUbyte,
                             left_out == "two dimensions" ? std::vector{y, x} : std::vector{time, y, x});
    if (value >= 0) file.PutText(value, "grid_mapping", "crs");
    const int crs = define("crs", ValueType::kUbyte, {});
    if (crs >= 0 && left_out != "crs_wkt") file.PutText(crs, "crs_wkt", "GEOGCRS[\"a sphere\"]");
    const int xs = define("x", ValueType::kDouble, left_out == "x along y" ? std::vector{y} : std::vector{x});
    const int ys = define("y", ValueType::kDouble, {y});
    const int times = define("time", ValueType::kDouble, {time});
    const int bounds = define("time_bnds", ValueType::kDouble, {time, nv});
    const int image =
        define("image", ValueType::kString, left_out == "image along x" ? std::vector{x} : std::vector{time});
    file.EndDefinitions();
    // One array of zeros serves every numeric write; the largest, the time bounds, takes 2 * 2 = 4
    // of its six.
    const std::vector<double> numbers(6, 0);
    if (xs >= 0) file.Write(xs, {0}, {left_out == "x along y" ? 2u : 3u}, numbers.data());
    if (ys >= 0) file.Write(ys, {0}, {2}, numbers.data());
    if (times >= 0) file.Write(times, {0}, {2}, numbers.data());
    if (bounds >= 0) file.Write(bounds, {0, 0}, {2, 2}, numbers.data());
    if (image >= 0)
      file.WriteStrings(image, std::vector<std::string>(left_out == "image along x" ? 3 : 2, "i.img"));
    file.Close();
    files.Commit();
  };
  for (const std::string form : {".nc", ".zarr"}) {
    SCOPED_TRACE(form);
    TempDir dir;
    write(dir / ("whole" + form), "");
    // The control case: because the full set of pieces opens, each refusal below comes from the
    // one piece that was changed.
    const CubeReader whole(dir / ("whole" + form));  // the pieces alone make a cube
    EXPECT_EQ(whole.grid().crs_wkt, "GEOGCRS[\"a sphere\"]");
    EXPECT_EQ(whole.images(), (std::vector<std::string>{"i.img", "i.img"}));
    write(dir / ("no-image" + form), "image");
    // Image names are optional: without the variable each date gets an empty name. One that is
    // present but does not run along time is refused, as the last case shows.
    EXPECT_EQ(CubeReader(dir / ("no-image" + form)).images(), (std::vector<std::string>{"", ""}));

    const struct {
      const char* left_out;
      std::string message;  // after the file's name
    } cases[] = {
        {"value", " has no variable value"},
        {"two dimensions", ": its value variable is not of time, y and x"},
        {"crs", " has no variable crs"},
        {"crs_wkt", ": its crs variable has no crs_wkt"},
        {"x", " has no variable x"},
        {"x along y", ": its x variable does not hold one value for each of the 3 along its dimension"},
        {"y", " has no variable y"},
        {"time", " has no variable time"},
        {"time_bnds", " has no variable time_bnds"},
        {"image along x", ": its image variable does not name one image for each date"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.left_out);
      const std::string path = dir / (std::string(c.left_out) + form);
      write(path, c.left_out);
      try {
        CubeReader cube(path);
        ADD_FAILURE() << "read";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), path + c.message);
      }
    }

    // No cube of the form at all, and no file.
    testing::WriteFileText(dir / ("text" + form), "not a cube");
    for (const std::string& path : {dir / ("text" + form), dir / ("missing" + form)}) {
      try {
        CubeReader cube(path);
        ADD_FAILURE() << "read " << path;
      } catch (const Error& e) {
        // Just the start is compared, because the reason after it is not fixed by this test and
        // differs between a file of text and one that does not exist.
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "Cannot open " + path + (form == ".nc" ? " as NetCDF: " : " as a Zarr store: ")))
            << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
