// The GeoTIFF form and physical values, read back by geotiff.js (a reader that shares no code with ours, run
// under node): every projection code with both kinds of values, every pixel of every level, the tiles, the
// overviews, no-data, scale and offset, the placement and the GeoKeys (the CRS read back through PROJ), a
// BigTIFF, our own check of the COG layout on every file written, and failures that leave nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "convert/cog_writer.h"
#include "convert/georeference.h"
#include "image/image_header.h"
#include "platform/file.h"
#include "tests/support/cog_layout.h"
#include "tests/support/image_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::CogLayoutFault;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::TempDir;
using testing::TestImage;

constexpr const char* kReadGeoTiff = QUORVEL_GEOTIFF_READER_DIR "/read_geotiff.mjs";

// geotiff.js, which `make test` installs into the build folder; the tests that read back ask for it first.
testing::Reader GeoTiffJs() {
  return {"geotiff.js (under node)",
          QUORVEL_NODE_PATH,
          {kReadGeoTiff, "--check"},
          "Run `make test`, which installs it with npm ci from tests/geotiff/package-lock.json, or install "
          "Debian's nodejs and npm and run `npm ci --prefix " QUORVEL_GEOTIFF_READER_DIR "`"};
}

json ReadBack(const std::string& path) {
  const testing::ProgramRun run = RunProgram(QUORVEL_NODE_PATH, {kReadGeoTiff, path});
  if (run.status != 0) throw std::runtime_error("geotiff.js failed on " + path + ": " + run.err);
  return json::parse(run.out);
}

testing::ProgramRun Convert(const std::vector<std::string>& args) {
  std::vector<std::string> all{"convert"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(QUORVEL_CLI_PATH, all);
}

// The image's header as the component reads it, for its calibration and CRS.
ImageHeader HeaderOf(const TestImage& image) {
  const std::vector<std::uint8_t> bytes = image.Bytes();
  return ParseImageHeader(bytes.data(), bytes.size()).header;
}

double Real(const SixByteReal& r) {
  return static_cast<double>(ToExtended(r));
}

// What a reader must find for each full-resolution pixel: the stored byte (out-of-range ones replaced), or
// the physical value with no value (NaN) for them.
struct Expected {
  std::vector<std::uint8_t> bytes;  // replaced
  std::vector<std::optional<float>> values;
};

Expected ExpectedPixels(const TestImage& image, const ImageHeader& h) {
  Expected e;
  const std::vector<std::uint8_t> all = image.Bytes();
  for (std::size_t i = kHeaderSize; i < all.size(); ++i) {
    const std::uint8_t b = all[i];
    const bool valid = b >= h.LowestValid && b <= h.HighestValid;
    e.bytes.push_back(valid ? b : h.MissingValue);
    // In double, rounded once to float.
    e.values.push_back(valid ? std::optional<float>(static_cast<float>(Real(h.Slope) * b + Real(h.Intercept)))
                             : std::nullopt);
  }
  return e;
}

// The pixels of overview `level` as the writer defines them: the top-left full-resolution pixel of each
// block for bytes; for values the mean of the valid full-resolution pixels of the block, none giving NaN.
// The test's sums of at most a few hundred floats are exact in double, so the means must match exactly.
void CheckLevel(const json& image, int level, int rows, int cols, const Expected& e, bool physical) {
  const int step = 1 << level;
  const int width = image["width"], height = image["height"];
  const json& pixels = image["pixels"];
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  int faults = 0;
  for (int y = 0; y < height && faults < 5; ++y) {
    for (int x = 0; x < width && faults < 5; ++x) {
      const json& got = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
      if (!physical) {
        const std::uint8_t want = e.bytes[static_cast<std::size_t>(y * step) * cols + x * step];
        if (got != want) {
          ADD_FAILURE() << "level " << level << " (" << y << ", " << x << "): " << got << " not "
                        << int{want};
          ++faults;
        }
        continue;
      }
      double sum = 0;
      int count = 0;
      for (int yy = y * step; yy < std::min(rows, (y + 1) * step); ++yy) {
        for (int xx = x * step; xx < std::min(cols, (x + 1) * step); ++xx) {
          const auto& v = e.values[static_cast<std::size_t>(yy) * cols + xx];
          if (v) {
            sum += *v;
            ++count;
          }
        }
      }
      const bool ok =
          count == 0 ? got.is_null() : got.is_number() && got.get<float>() == static_cast<float>(sum / count);
      if (!ok) {
        ADD_FAILURE() << "level " << level << " (" << y << ", " << x << "): " << got << " not "
                      << (count ? std::to_string(static_cast<float>(sum / count)) : "NaN");
        ++faults;
      }
    }
  }
}

// A PROJ string from the GeoKeys of a method GeoTIFF describes by its keys.
std::string ProjFromKeys(const json& k) {
  const auto d = [&k](const char* name) { return std::to_string(k.at(name).get<double>()); };
  std::string figure = k.contains("GeogInvFlatteningGeoKey")
                           ? " +a=" + d("GeogSemiMajorAxisGeoKey") + " +rf=" + d("GeogInvFlatteningGeoKey")
                           : " +R=" + d("GeogSemiMajorAxisGeoKey");
  // std::to_string keeps 6 decimals: enough for the figure's metres, too few for 1 / f.
  if (k.contains("GeogInvFlatteningGeoKey")) {
    char rf[40];
    std::snprintf(rf, sizeof rf, "%.17g", k["GeogInvFlatteningGeoKey"].get<double>());
    figure = " +a=" + d("GeogSemiMajorAxisGeoKey") + " +rf=" + rf;
  }
  const int method = k.at("ProjCoordTransGeoKey");
  std::string p;
  if (method == 8) {
    p = "+proj=lcc +lat_1=" + d("ProjStdParallel1GeoKey") + " +lat_2=" + d("ProjStdParallel2GeoKey") +
        " +lat_0=" + d("ProjFalseOriginLatGeoKey") + " +lon_0=" + d("ProjFalseOriginLongGeoKey") +
        " +x_0=" + d("ProjFalseOriginEastingGeoKey") + " +y_0=" + d("ProjFalseOriginNorthingGeoKey");
  } else if (method == 11) {
    p = "+proj=aea +lat_1=" + d("ProjStdParallel1GeoKey") + " +lat_2=" + d("ProjStdParallel2GeoKey") +
        " +lat_0=" + d("ProjNatOriginLatGeoKey") + " +lon_0=" + d("ProjNatOriginLongGeoKey") +
        " +x_0=" + d("ProjFalseEastingGeoKey") + " +y_0=" + d("ProjFalseNorthingGeoKey");
  } else if (method == 10) {
    p = "+proj=laea +lat_0=" + d("ProjCenterLatGeoKey") + " +lon_0=" + d("ProjCenterLongGeoKey") +
        " +x_0=" + d("ProjFalseEastingGeoKey") + " +y_0=" + d("ProjFalseNorthingGeoKey");
  }
  return p + figure + " +units=m +no_defs +type=crs";
}

struct ProjectionCase {
  const char* name;
  std::uint8_t code;
  long double r1, r2, unit, r7, r8;
  int method;  // ProjCoordTransGeoKey; 0: the citation carries the CRS, -1: latitude and longitude
};

// Images of 260 x 1030 pixels: three levels (1030 x 260, 515 x 130, 258 x 65), tiles cut at both edges.
TestImage ImageFor(const ProjectionCase& c) {
  TestImage image = TestImage::Geographic(260, 1030, c.r1, c.r2, c.unit);
  image.projection_code = c.code;
  if (c.code != 3) image.Real(3, 515).Real(4, 130).Real(7, c.r7).Real(8, c.r8);
  std::vector<std::uint8_t> pixels(260 * 1030);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::size_t y = i / 1030, x = i % 1030;
    pixels[i] = static_cast<std::uint8_t>((x / 7 + y / 5 + (x * y) % 13) & 0xFF);
  }
  image.pixels = pixels;
  return image;
}

TEST(GeoTiffReadBackTest, EveryProjectionCodeWithBothKindsOfValues) {
  if (testing::ReaderMissing(GeoTiffJs())) return;
  const ProjectionCase cases[] = {
      {"geographic grid", 3, 60, -20, 0.05L, 0, 0, -1},
      {"Lambert conformal conic", 4, 40, -96, 1, 33, 45, 8},
      {"Albers equal-area", 8, 23, -96, 1000, 29.5L, 45.5L, 11},
      {"Lambert azimuthal", 6, 45, 10, 1000, 0, 0, 10},
      {"geostationary view", 5, 0, 0, 0.01L, 0, 0, 0},
      {"Goode homolosine", 9, 0, 0, 1000, 0, 0, 0},
      {"Hammer", 2, 0, 0, 0.001L, 0, 0, 0},
  };
  for (const ProjectionCase& c : cases) {
    for (const bool physical : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (physical ? ", physical values" : ", stored bytes"));
      TempDir dir;
      const TestImage image = ImageFor(c);
      image.WriteTo(dir / "in.img");
      std::vector<std::string> args{dir / "in.img", dir / "out.tif"};
      if (physical) args.insert(args.begin(), {"--values", "physical"});
      const testing::ProgramRun run = Convert(args);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.img", "out.tif"}));  // no scratch file left
      EXPECT_EQ(CogLayoutFault(dir / "out.tif"), "");

      const ImageHeader h = HeaderOf(image);
      const json tiff = ReadBack(dir / "out.tif");
      const json& images = tiff["images"];
      ASSERT_EQ(images.size(), 3u);
      const int sizes[3][2] = {{1030, 260}, {515, 130}, {258, 65}};
      const Expected e = ExpectedPixels(image, h);
      for (int level = 0; level < 3; ++level) {
        const json& im = images[static_cast<std::size_t>(level)];
        EXPECT_EQ(im["width"], sizes[level][0]);
        EXPECT_EQ(im["height"], sizes[level][1]);
        EXPECT_EQ(im["tiled"], true);
        EXPECT_EQ(im["tile_width"], 512);
        EXPECT_EQ(im["tile_height"], 512);
        EXPECT_EQ(im["subfile_type"], level == 0 ? 0 : 1);
        EXPECT_EQ(im["bits"], physical ? 32 : 8);
        EXPECT_EQ(im["sample_format"], physical ? 3 : 1);
        // Kind 1: the missing value 0 lies outside the valid range 2 to 255.
        if (physical) {
          EXPECT_TRUE(im["nodata"].is_null() ||
                      (im["nodata"].is_number() && std::isnan(im["nodata"].get<double>())));
        } else {
          EXPECT_EQ(im["nodata"], 0);
        }
        CheckLevel(im, level, 260, 1030, e, physical);
      }
      const json& full = images[0];
      if (physical) {
        EXPECT_TRUE(full["scale"].is_null());
        EXPECT_TRUE(full["offset"].is_null());
      } else {
        EXPECT_EQ(full["scale"].get<double>(), Real(h.Slope));
        EXPECT_EQ(full["offset"].get<double>(), Real(h.Intercept));
      }

      const Georeference place = GeoreferenceOf(h);
      ASSERT_TRUE(place.crs) << place.why_none;
      const AffineTransform& t = *place.transform;
      EXPECT_EQ(full["origin"][0].get<double>(), t.x0);
      EXPECT_EQ(full["origin"][1].get<double>(), t.y0);
      EXPECT_EQ(full["resolution"][0].get<double>(), t.dx);
      EXPECT_EQ(full["resolution"][1].get<double>(), -t.dy);
      const json& keys = full["geo_keys"];
      EXPECT_EQ(keys["GTRasterTypeGeoKey"], 1);  // pixel is area
      if (c.method == -1) {
        EXPECT_EQ(keys["GTModelTypeGeoKey"], 2);
        EXPECT_EQ(keys["GeographicTypeGeoKey"], 4326);
        continue;
      }
      EXPECT_EQ(keys["GTModelTypeGeoKey"], 1);
      EXPECT_EQ(keys["ProjectedCSTypeGeoKey"], 32767);
      EXPECT_EQ(keys["ProjLinearUnitsGeoKey"], 9001);
      EXPECT_EQ(keys["GeogSemiMajorAxisGeoKey"].get<double>(), place.crs->method.figure.semi_major_m);
      std::string read_back;
      if (c.method > 0) {
        EXPECT_EQ(keys["ProjCoordTransGeoKey"], c.method);
        read_back = ProjFromKeys(keys);
      } else {
        EXPECT_FALSE(keys.contains("ProjCoordTransGeoKey"));
        const std::string citation = keys["PCSCitationGeoKey"];
        ASSERT_TRUE(citation.starts_with("ESRI PE String = ")) << citation;
        read_back = citation.substr(17);
      }
      // The CRS read back through PROJ places pixels around the projection's origin where ours does.
      const GeographicInverse theirs(read_back), ours(place.crs->proj);
      for (const auto& [row, column] : {std::pair{130, 515}, {100, 480}, {160, 560}}) {
        const double x = t.x0 + (column + 0.5) * t.dx, y = t.y0 - (row + 0.5) * t.dy;
        const auto a = theirs(x, y), b = ours(x, y);
        ASSERT_TRUE(a && b) << read_back;
        EXPECT_NEAR(a->first, b->first, 1e-9) << "degrees of longitude; " << read_back;
        EXPECT_NEAR(a->second, b->second, 1e-9) << "degrees of latitude; " << read_back;
      }
    }
  }
}

// Every byte 0 to 255 of a 16 x 16 image through the formula, in the BIL and the GeoTIFF, for a missing value
// outside the valid range (kinds 1 and 10: no-data where the byte is invalid) and for a kind whose bytes are
// all valid (kind 0: the missing value 0 is a real value, so no no-data at all).
TEST(PhysicalValuesTest, EveryByteThroughTheFormulaInBothFormats) {
  if (testing::ReaderMissing(GeoTiffJs())) return;
  const struct {
    std::uint8_t kind;
    const char* bil_nodata_line;  // the BIL's NODATA is the lowest float whatever the kind
    std::optional<int> stored_nodata;
  } cases[] = {{1, "NODATA        -3.4028234663852886e38\r\n", 0},
               {10, "NODATA        -3.4028234663852886e38\r\n", 254},
               {0, "NODATA        -3.4028234663852886e38\r\n", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    TestImage image = TestImage::Geographic(16, 16, 10, 20, 0.25L);
    image.kind = c.kind;
    std::vector<std::uint8_t> every(256);
    for (int b = 0; b < 256; ++b) every[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    image.pixels = every;
    const ImageHeader h = HeaderOf(image);
    const Expected e = ExpectedPixels(image, h);
    TempDir dir;
    image.WriteTo(dir / "in.img");

    testing::ProgramRun run = Convert({"--values", "physical", dir / "in.img", dir / "out.bil"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("values written as ")) << run.out;
    const std::string header = testing::ReadFileText(dir / "out.hdr");
    EXPECT_NE(header.find("NBITS         32\r\nPIXELTYPE     FLOAT\r\nBANDROWBYTES         64\r\n"
                          "TOTALROWBYTES        64\r\n"),
              std::string::npos)
        << header;
    EXPECT_NE(header.find(c.bil_nodata_line), std::string::npos) << header;
    EXPECT_EQ(std::stof("-3.4028234663852886e38"), std::numeric_limits<float>::lowest());
    const std::vector<std::uint8_t> raster = ReadFileBytes(dir / "out.bil");
    ASSERT_EQ(raster.size(), 256u * 4);
    for (std::size_t b = 0; b < 256; ++b) {
      float got;
      std::memcpy(&got, raster.data() + 4 * b, 4);
      EXPECT_EQ(got, e.values[b].value_or(std::numeric_limits<float>::lowest())) << "byte " << b;
    }

    run = Convert({"--values", "physical", dir / "in.img", dir / "out.tif"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CogLayoutFault(dir / "out.tif"), "");
    const json values = ReadBack(dir / "out.tif")["images"][0];
    for (std::size_t b = 0; b < 256; ++b) {
      const json& got = values["pixels"][b];
      if (e.values[b]) {
        EXPECT_EQ(got.get<float>(), *e.values[b]) << "byte " << b;
      } else {
        EXPECT_TRUE(got.is_null()) << "byte " << b << ": " << got;
      }
    }

    run = Convert({dir / "in.img", dir / "stored.tif"});
    ASSERT_EQ(run.status, 0) << run.err;
    const json stored = ReadBack(dir / "stored.tif")["images"][0];
    if (c.stored_nodata) {
      EXPECT_EQ(stored["nodata"], *c.stored_nodata);
    } else {
      EXPECT_TRUE(stored["nodata"].is_null()) << stored["nodata"];
    }
    for (std::size_t b = 0; b < 256; ++b) EXPECT_EQ(stored["pixels"][b], e.bytes[b]) << "byte " << b;
  }
}

// Each compression, and a GeoTIFF of an image without a coordinate system: read back the same.
TEST(GeoTiffReadBackTest, EveryCompressionAndNoCoordinateSystem) {
  if (testing::ReaderMissing(GeoTiffJs())) return;
  TestImage image = TestImage::Geographic(40, 700, 10, 20, 0.25L);
  const Expected e = ExpectedPixels(image, HeaderOf(image));
  for (const char* compression : {"deflate", "zstd", "lzw", "none"}) {
    for (const bool physical : {false, true}) {
      SCOPED_TRACE(std::string(compression) + (physical ? ", physical" : ", stored"));
      TempDir dir;
      image.WriteTo(dir / "in.img");
      std::vector<std::string> args{"--compress", compression,    "--format",
                                    "gtiff",      dir / "in.img", dir / "out"};
      if (physical) args.insert(args.begin(), {"--values", "physical"});
      const testing::ProgramRun run = Convert(args);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(CogLayoutFault(dir / "out.tif"), "");
      const json images = ReadBack(dir / "out.tif")["images"];
      ASSERT_EQ(images.size(), 2u);
      CheckLevel(images[0], 0, 40, 700, e, physical);
      CheckLevel(images[1], 1, 40, 700, e, physical);
    }
  }
  TempDir dir;
  image.projection_code = 5;  // a geostationary view with a latitude offset has no CRS
  image.Real(1, 5);
  image.WriteTo(dir / "in.img");
  const testing::ProgramRun run = Convert({dir / "in.img", dir / "out.tif"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("warning: no coordinate system"), std::string::npos) << run.err;
  const json full = ReadBack(dir / "out.tif")["images"][0];
  EXPECT_TRUE(full["geo_keys"].is_null() || full["geo_keys"].empty()) << full["geo_keys"];
  CheckLevel(full, 0, 40, 700, e, false);
}

// A folder converted to GeoTIFFs and to BILs of physical values: each image's files in the mirrored tree, the
// report naming them, and a second run with --skip-existing that finds them complete, except for an output
// that is not whole.
TEST(GeoTiffReadBackTest, ABatchWritesEachFormAndResumes) {
  if (testing::ReaderMissing(GeoTiffJs())) return;
  TempDir dir;
  std::filesystem::create_directories(dir / "archive/2024");
  TestImage first = TestImage::Geographic(30, 40, 10, 20, 0.25L);
  first.WriteTo(dir / "archive/a.img");
  TestImage second = TestImage::Geographic(600, 20, 10, 20, 0.25L);
  second.WriteTo(dir / "archive/2024/b.img");
  const struct {
    std::vector<std::string> form;
    std::vector<std::string> a_files, b_files;  // under the output folder
    const char* spoil;                          // b's file cut short before the second run
  } cases[] = {
      {{"--format", "gtiff", "--values", "physical", "--compress", "zstd"},
       {"a.tif"},
       {"2024/b.tif"},
       "2024/b.tif"},
      {{"--values", "physical"},
       {"a.hdr", "a.bil", "a.prj"},
       {"2024/b.hdr", "2024/b.bil", "2024/b.prj"},
       "2024/b.bil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a_files[0]);
    const std::string out = dir / ("out-" + c.a_files[0]);
    std::vector<std::string> args{"--recursive", "--skip-existing", "--report",
                                  out + ".json", "--out-dir",       out};
    args.insert(args.end(), c.form.begin(), c.form.end());
    args.push_back(dir / "archive");
    testing::ProgramRun run = Convert(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dir / "archive/2024/b.img: values written as 0.00390625 \u00d7 byte + -0.3203125\n" +
                           dir / "archive/a.img: values written as 0.00390625 \u00d7 byte + -0.3203125\n");
    const json report = json::parse(testing::ReadFileText(out + ".json"));
    ASSERT_EQ(report.size(), 2u);
    std::vector<std::string> a_paths, b_paths;
    for (const std::string& f : c.a_files) a_paths.push_back(out + "/" + f);
    for (const std::string& f : c.b_files) b_paths.push_back(out + "/" + f);
    EXPECT_EQ(report[0]["outputs"], b_paths);
    EXPECT_EQ(report[1]["outputs"], a_paths);
    for (const std::string& path : a_paths) EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    for (const std::string& path : b_paths) EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    if (c.a_files[0].ends_with(".tif")) {
      EXPECT_EQ(CogLayoutFault(a_paths[0]), "");
      const json b = ReadBack(b_paths[0])["images"];
      ASSERT_EQ(b.size(), 2u);  // 20 x 600, then 10 x 300
      CheckLevel(b[1], 1, 600, 20, ExpectedPixels(second, HeaderOf(second)), true);
    }

    const std::string spoiled = out + "/" + c.spoil;
    std::vector<std::uint8_t> bytes = ReadFileBytes(spoiled);
    bytes[0] ^= 0xFF;  // a GeoTIFF that does not start as one; for the BIL, one byte too few
    if (!c.a_files[0].ends_with(".tif")) bytes.pop_back();
    testing::WriteFileBytes(spoiled, bytes);
    run = Convert(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dir / "archive/2024/b.img: values written as 0.00390625 \u00d7 byte + -0.3203125\n");
    EXPECT_EQ(run.err, "quorvel-cli: " + dir / "archive/a.img" +
                           ": skipped: its files exist and are complete\n1 converted, 0 failed, 1 skipped\n");
  }
}

// Past 4 GiB the file is a BigTIFF, with 8-byte offsets in every IFD and strile array. The writer decides
// from the size of its tiles and tables; with that limit at nothing a small file takes the same path, and
// must keep the layout and every pixel of both levels.
TEST(GeoTiffReadBackTest, ABigTiffKeepsTheLayoutAndThePixels) {
  if (testing::ReaderMissing(GeoTiffJs())) return;
  TempDir dir;
  CogDescription d;
  d.width = 700;
  d.height = 600;
  d.nodata = "0";
  d.description = "BigTIFF";
  d.classic_limit = 0;
  const std::vector<CogLevel> levels = CogLevels(d.width, d.height);
  ASSERT_EQ(levels.size(), 2u);  // 700 x 600, then 350 x 300 in one tile
  const auto pixel = [](std::size_t level, int x, int y) {
    return static_cast<std::uint8_t>((x * 3 + y * 5 + static_cast<int>(level) * 50) & 0xFF);
  };
  const std::string path = dir / "out.tif";
  {
    File spill = File::CreateNew(dir / "spill");
    File out = File::CreateNew(path);
    CogWriter writer(d, spill);
    for (std::size_t l = 0; l < levels.size(); ++l) {
      for (int down = 0; down < levels[l].tiles_down; ++down) {
        for (int across = 0; across < levels[l].tiles_across; ++across) {
          std::vector<std::uint8_t> tile(writer.TileBytes());
          for (int y = 0; y < kCogTileSize; ++y) {
            for (int x = 0; x < kCogTileSize; ++x) {
              tile[static_cast<std::size_t>(y) * kCogTileSize + x] =
                  pixel(l, across * kCogTileSize + x, down * kCogTileSize + y);
            }
          }
          writer.AddTile(static_cast<int>(l), across, down, std::move(tile));
        }
      }
    }
    writer.Finish(out);
    out.Close();
  }
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes[2] | (bytes[3] << 8), 43) << "not a BigTIFF";
  EXPECT_EQ(CogLayoutFault(path), "");
  const json r = ReadBack(path);
  ASSERT_EQ(r["images"].size(), levels.size());
  for (std::size_t l = 0; l < levels.size(); ++l) {
    SCOPED_TRACE("level " + std::to_string(l));
    const json& image = r["images"][l];
    ASSERT_EQ(image["width"], levels[l].width);
    ASSERT_EQ(image["height"], levels[l].height);
    EXPECT_EQ(image["tile_width"], kCogTileSize);
    const json& pixels = image["pixels"];
    int faults = 0;
    for (int y = 0; y < levels[l].height && faults < 5; ++y) {
      for (int x = 0; x < levels[l].width && faults < 5; ++x) {
        const json& got = pixels[static_cast<std::size_t>(y) * levels[l].width + x];
        if (got != pixel(l, x, y)) {
          ADD_FAILURE() << "(" << y << ", " << x << "): " << got << " not " << int{pixel(l, x, y)};
          ++faults;
        }
      }
    }
  }
  EXPECT_EQ(r["images"][0]["nodata"], 0);
}

// A failing conversion to a GeoTIFF leaves the folder exactly as it was, and physical values are refused with
// the legacy form.
TEST(GeoTiffReadBackTest, FailuresLeaveNothingBehind) {
  TestImage small = TestImage::Geographic(3, 4, 45, 20, 0.5L);
  TestImage short_file = TestImage::Geographic(600, 600, 45, 20, 0.01L);
  short_file.file_size = 512 + 600 * 300;
  TestImage large = TestImage::Geographic(1200, 1200, 45, 20, 0.01L);
  std::vector<std::uint8_t> noise(1200 * 1200);  // that no compression shrinks much
  std::uint32_t state = 12345;
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  large.pixels = noise;
  const struct {
    const char* what;
    const TestImage* image;         // written as in.img when set
    std::vector<std::string> args;  // "@" stands for the folder
    int status;
    std::string err;
    std::optional<std::uint64_t> file_size_limit = std::nullopt;
    const char* name = "in.img";
  } cases[] = {
      {"missing input",
       nullptr,
       {"@/in.img", "@/out.tif"},
       1,
       "quorvel-cli: @/in.img: File not found: No such file or directory\n"},
      {"pixels missing",
       &short_file,
       {"@/in.img", "@/out.tif"},
       1,
       "quorvel-cli: @/in.img: Read beyond end of file: the file ends after 180000 of its 360000 pixel "
       "bytes\n"},
      {"no output folder",
       &small,
       {"@/in.img", "@/none/out.tif"},
       1,
       "quorvel-cli: @/in.img: Cannot create file @/none/out.tif: No such file or directory\n"},
      {"onto the input",
       &small,
       {"@/scene.tif", "@/scene.tif"},
       1,
       "quorvel-cli: @/scene.tif: Cannot create file @/scene.tif: it is the input image\n",
       std::nullopt,
       "scene.tif"},
      {"a full disk",
       &large,
       {"@/in.img", "@/out.tif"},
       1,
       "quorvel-cli: @/in.img: Disk full: @/out.tif: File too large\n",
       1200 * 1200 / 4},
      {"legacy with physical values",
       &small,
       {"--legacy", "--values", "physical", "@/in.img", "@/o.bil"},
       2,
       ""},
      {"legacy with a format", &small, {"--legacy", "--format", "gtiff", "@/in.img", "@/o.tif"}, 2, ""},
      {"a compression for a BIL", &small, {"--compress", "zstd", "@/in.img", "@/o.bil"}, 2, ""},
      {"an unknown compression", &small, {"--compress", "jpeg", "@/in.img", "@/o.tif"}, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.image) c.image->WriteTo(dir / c.name);
    const std::vector<std::string> before = dir.Entries();
    std::vector<std::string> args{"convert"};
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? dir.path() + a.substr(1) : a);
    testing::ProgramLimits limits;
    limits.file_size = c.file_size_limit;
    const testing::ProgramRun run = RunProgram(QUORVEL_CLI_PATH, args, limits);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string err = c.err;
    for (std::size_t at; (at = err.find('@')) != std::string::npos;) err.replace(at, 1, dir.path());
    if (!err.empty()) {
      EXPECT_EQ(run.err, err);
    }
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.Entries(), before);
  }
}

// The catalogue read as a remote user reads it: the output folder served on the loopback address, geotiff.js
// follows the catalogue's links by URL to an item and opens its data asset by URL, reading by ranges only
// the file's directories and the smallest overview. The server counts what it sent: a small part of the
// file. The overview's pixels are the image's (nearest, the top-left pixel of each block), and the band of
// the item is what geotiff.js finds in the file: bytes with the file's no-data, scale and offset, or floats
// with NaN as no-data.
TEST(StacOverHttpTest, AnItemsAssetIsReadByRangesTakingOnlyItsOverview) {
  if (testing::ReaderMissing(GeoTiffJs())) return;
  TempDir dir;
  // 4096 x 4096 bytes of noise, which deflate cannot shrink: levels of 4096, 2048, 1024 and 512 pixels.
  TestImage image = TestImage::Geographic(4096, 4096, 10, 20, 0.001L);
  std::vector<std::uint8_t> pixels(std::size_t{4096} * 4096);
  std::uint32_t state = 12345;
  for (std::uint8_t& p : pixels) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<std::uint8_t>(state >> 24);
  }
  image.pixels = pixels;
  image.WriteTo(dir / "ndvi_20240101.img");
  const testing::ProgramRun converted =
      Convert({"--out-dir", dir / "out", "--format", "gtiff", "--stac", "--dates", "ndvi_{yyyy}{mm}{dd}.img",
               dir / "ndvi_20240101.img"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  const std::string tif = dir / "out/ndvi_20240101.tif";
  const std::uintmax_t file_size = std::filesystem::file_size(tif);

  const testing::ProgramRun served = RunProgram(
      "/usr/bin/python3",
      {QUORVEL_GEOTIFF_SOURCE_DIR "/serve_counting.py", dir / "out", "120", "--", QUORVEL_NODE_PATH,
       QUORVEL_GEOTIFF_READER_DIR "/read_stac_over_http.mjs", "{url}catalog.json"});
  ASSERT_EQ(served.status, 0) << served.err;
  const json result = json::parse(served.out);
  ASSERT_EQ(result["status"], 0) << result["err"];
  const json read = json::parse(result["out"].get<std::string>());
  EXPECT_TRUE(read["asset_url"].get<std::string>().ends_with("/ndvi_20240101.tif")) << read["asset_url"];
  EXPECT_EQ(read["image_count"], 4);
  EXPECT_EQ(read["full"]["width"], 4096);
  const json& overview = read["overview"];
  ASSERT_EQ(overview["width"], 512);
  ASSERT_EQ(overview["height"], 512);
  const Expected e = ExpectedPixels(image, HeaderOf(image));
  int faults = 0;
  for (int y = 0; y < 512 && faults < 5; ++y) {
    for (int x = 0; x < 512 && faults < 5; ++x) {
      const std::uint8_t want =
          e.bytes[static_cast<std::size_t>(y * 8) * 4096 + static_cast<std::size_t>(x * 8)];
      if (overview["pixels"][static_cast<std::size_t>(y) * 512 + static_cast<std::size_t>(x)] != want) {
        ADD_FAILURE() << "(" << y << ", " << x << ") is not " << int{want};
        ++faults;
      }
    }
  }
  // The catalogue, the collection and the item once each; of the GeoTIFF, its directories and one tile.
  const json& sent = result["sent"];
  EXPECT_EQ(sent["/catalog.json"]["requests"], 1);
  EXPECT_EQ(sent["/stac/items/ndvi_20240101.json"]["requests"], 1);
  const std::uintmax_t tif_bytes = sent["/ndvi_20240101.tif"]["bytes"];
  EXPECT_GT(tif_bytes, 0u);
  EXPECT_LT(tif_bytes, file_size / 20) << tif_bytes << " of " << file_size << " bytes";

  const json item = json::parse(testing::ReadFileText(dir / "out/stac/items/ndvi_20240101.json"));
  const json& band = item["assets"]["data"]["raster:bands"][0];
  EXPECT_EQ(band["data_type"], "uint8");
  EXPECT_EQ(read["full"]["bits"], 8);
  EXPECT_EQ(read["full"]["sample_format"], 1);
  EXPECT_EQ(band["nodata"], read["full"]["nodata"]);
  EXPECT_EQ(band["scale"], read["full"]["scale"]);
  EXPECT_EQ(band["offset"], read["full"]["offset"]);

  // Physical values: floats, NaN as no-data (which JSON writes as null), no scale or offset of their own; the
  // unit of the image kind, an index's.
  TestImage::Geographic(3, 4, 45, 20, 0.5L).WriteTo(dir / "rfe_20240101.img");
  ASSERT_EQ(Convert({"--out-dir", dir / "physical", "--format", "gtiff", "--values", "physical", "--stac",
                     "--dates", "rfe_{yyyy}{mm}{dd}.img", dir / "rfe_20240101.img"})
                .status,
            0);
  const json floats = ReadBack(dir / "physical/rfe_20240101.tif")["images"][0];
  const json physical_band = json::parse(testing::ReadFileText(
      dir / "physical/stac/items/rfe_20240101.json"))["assets"]["data"]["raster:bands"][0];
  EXPECT_EQ(physical_band, json::parse(R"({"data_type": "float32", "nodata": "nan", "unit": "1"})"));
  EXPECT_EQ(floats["bits"], 32);
  EXPECT_EQ(floats["sample_format"], 3);
  EXPECT_TRUE(floats["nodata"].is_null());
  EXPECT_TRUE(floats["scale"].is_null());
}

}  // namespace
}  // namespace quorvel
