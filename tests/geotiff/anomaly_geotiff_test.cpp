// The anomalies of a cube as one GeoTIFF per date, read back by geotiff.js (a reader that shares no code with
// ours, run under node): each file's floats are the anomaly cube's of that date, NaN where it has none, and
// it lies where the GeoTIFF of physical values of that date's image lies (the same GeoKeys, origin and
// resolution), for a geographic grid, a projection with GeoKeys of its own and one whose coordinate system
// the keys carry whole.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "series/netcdf_file.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using nlohmann::json;
using testing::RunProgram;
using testing::TempDir;
using testing::TestImage;

constexpr const char* kReadGeoTiff = QUORVEL_GEOTIFF_READER_DIR "/read_geotiff.mjs";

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

testing::ProgramRun Cli(const std::vector<std::string>& args) {
  return RunProgram(QUORVEL_CLI_PATH, args);
}

TEST(AnomalyGeoTiffTest, EachDatesGeoTiffHoldsTheCubesAnomaliesWhereItsImageLies) {
  if (testing::ReaderMissing(GeoTiffJs())) return;
  TestImage lcc = testing::Projected(4, 40, -96, 100);
  lcc.Real(7, 33).Real(8, 45);
  const struct {
    const char* what;
    TestImage image;
  } grids[] = {
      {"geographic grid", TestImage::Geographic(6, 8, 5, 30, 0.25L)},
      {"Lambert conformal conic", lcc},
      {"Goode homolosine (its coordinate system in the citation)", testing::Projected(9, 0, 0, 500000)},
  };
  for (const auto& grid : grids) {
    SCOPED_TRACE(grid.what);
    TempDir dir;
    std::vector<std::string> stack = {"stack", "--dates", "n{yyyy}{dekad36}.img", "--out", dir / "cube.nc"};
    for (int year = 2001; year <= 2003; ++year) {
      TestImage image = grid.image;
      std::vector<std::uint8_t> pixels(48);
      for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37 + year * 11);
      pixels[5] = 0;  // missing in every year
      image.pixels = pixels;
      image.WriteTo(dir / ("n" + std::to_string(year) + "01.img"));
      stack.push_back(dir / ("n" + std::to_string(year) + "01.img"));
    }
    ASSERT_EQ(Cli(stack).status, 0);
    ASSERT_EQ(Cli({"climatology", dir / "cube.nc", "--out", dir / "clim.nc"}).status, 0);
    ASSERT_EQ(Cli({"anomaly", dir / "cube.nc", "--climatology", dir / "clim.nc", "--kind", "standardized",
                   "--out", dir / "a.nc"})
                  .status,
              0);
    const testing::ProgramRun tifs =
        Cli({"anomaly", dir / "cube.nc", "--climatology", dir / "clim.nc", "--kind", "standardized",
             "--format", "gtiff", "--out-dir", dir / "tifs"});
    ASSERT_EQ(tifs.status, 0) << tifs.err;
    EXPECT_EQ(tifs.out, dir / "tifs/value_standardized_2001-01-01.tif\n" +
                            dir / "tifs/value_standardized_2002-01-01.tif\n" +
                            dir / "tifs/value_standardized_2003-01-01.tif\n");

    const NetcdfFile cube = NetcdfFile::OpenRead(dir / "a.nc");
    std::vector<float> anomalies(3 * 48);
    cube.Read(cube.Variable("value_standardized"), {0, 0, 0}, {3, 6, 8}, anomalies.data());
    for (int d = 0; d < 3; ++d) {
      SCOPED_TRACE("date " + std::to_string(d));
      const std::string year = std::to_string(2001 + d);
      ASSERT_EQ(Cli({"convert", "--format", "gtiff", "--values", "physical", dir / ("n" + year + "01.img"),
                     dir / "image.tif"})
                    .status,
                0);
      const json image = ReadBack(dir / "image.tif")["images"][0];
      const json tif = ReadBack(dir / ("tifs/value_standardized_" + year + "-01-01.tif"))["images"][0];
      EXPECT_EQ(tif["width"], 8);
      EXPECT_EQ(tif["height"], 6);
      EXPECT_EQ(tif["bits"], 32);
      EXPECT_EQ(tif["sample_format"], 3) << "IEEE floats";
      EXPECT_EQ(tif["geo_keys"], image["geo_keys"]);
      EXPECT_EQ(tif["origin"], image["origin"]);
      EXPECT_EQ(tif["resolution"], image["resolution"]);
      std::size_t missing = 0;
      for (std::size_t i = 0; i < 48; ++i) {
        const float want = anomalies[static_cast<std::size_t>(d) * 48 + i];
        const json& got = tif["pixels"][i];
        if (std::isnan(want)) {
          EXPECT_TRUE(got.is_null()) << i << ": " << got.dump();
          ++missing;
        } else {
          EXPECT_EQ(got.is_number() ? static_cast<float>(got.get<double>()) : -1e30f, want) << i;
        }
      }
      EXPECT_GE(missing, 1u) << "pixel 5 has no value";
    }
  }
}

}  // namespace
}  // namespace quorvel
