// The commands run on paths typed as a Windows user types them, with backslashes: every part of a path is
// found by the system's separators, and what Quorvel adds to a path keeps the user's separator. Built for
// Windows only (tests/windows_tests.cmake), where "\" separates folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/quorvel_cli.h"
#include "platform/file_system.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zone_files.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;

struct CliRun {
  int status;
  std::string out, err;
};

CliRun Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunCli(args, {out, err, false});
  return {status, out.str(), err.str()};
}

// The path with every "/" a "\".
std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

class BackslashPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(NativePath(dir_ / "s2"));
    for (const char* name : {"ndvi_2401.img", "ndvi_2402.img"}) {
      TestImage::Geographic(2, 2, 10, 20, 1).WriteTo(dir_ / "s2" + "/" + name);
    }
    testing::WriteFileText(
        dir_ / "dates.csv",
        "file,start,end\nndvi_2401.img,2024-01-01,2024-01-10\nndvi_2402.img,2024-01-11,2024-01-20\n");
  }

  std::string Path(const std::string& relative) const { return Backslashed(dir_ / relative); }

  TempDir dir_;
};

// Nothing a command prints names a path with a "/" when every path it was given has backslashes.
void ExpectNoSlash(const CliRun& run) {
  EXPECT_EQ(run.out.find('/'), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find('/'), std::string::npos) << run.err;
}

TEST_F(BackslashPathsTest, TheDatesAreThoseOfTheFileName) {
  const std::string image = Path("s2/ndvi_2401.img");
  CliRun info = Cli({"info", "--json", "--dates", Path("dates.csv"), image});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("\"start\":\"2024-01-01\""), std::string::npos) << info.out;
  info = Cli({"info", "--dates", "ndvi_{yy}{mm}.img", image});
  EXPECT_NE(info.out.find("month 2024-01"), std::string::npos) << info.out;

  const CliRun stack = Cli({"stack", "--dates", Path("dates.csv"), "--out", Path("t.nc"), Path("s2")});
  EXPECT_EQ(stack.status, 0) << stack.err;
  ExpectNoSlash(stack);
  EXPECT_NE(stack.err.find(Path("t.nc")), std::string::npos) << stack.err;

  for (const std::vector<std::string>& source :
       {std::vector<std::string>{Path("t.nc")},
        std::vector<std::string>{"--dates", Path("dates.csv"), image}}) {
    std::vector<std::string> args = {"series", "--at", "20.5,9.5"};
    args.insert(args.end(), source.begin(), source.end());
    const CliRun series = Cli(args);
    EXPECT_EQ(series.status, 0) << series.err;
    EXPECT_NE(series.out.find(",2024-01-01,2024-01-10,ndvi_2401.img,"), std::string::npos) << series.out;
  }
}

TEST_F(BackslashPathsTest, WhatIsAddedToAPathKeepsItsSeparator) {
  // Into a folder named with a separator at its end: the image's own name there, or the reason it fails.
  CliRun into = Cli({"convert", Path("s2/ndvi_2401.img"), Path("nodir") + "\\"});
  EXPECT_EQ(into.status, 1);
  EXPECT_NE(into.err.find(Path("nodir/ndvi_2401.hdr")), std::string::npos) << into.err;
  ExpectNoSlash(into);
  std::filesystem::create_directories(NativePath(dir_ / "here"));
  into = Cli({"convert", Path("s2/ndvi_2401.img"), Path("here") + "\\"});
  EXPECT_EQ(into.status, 0) << into.err;
  EXPECT_TRUE(RegularFileSize(dir_ / "here/ndvi_2401.hdr"));

  const CliRun batch = Cli({"convert", "--out-dir", Path("out"), "--report", Path("out/r.csv"), "--preview",
                            "--recursive", Path("s2")});
  EXPECT_EQ(batch.status, 0) << batch.err;
  ExpectNoSlash(batch);
  EXPECT_NE(batch.out.find(Path("s2/ndvi_2402.img") + ": "), std::string::npos) << batch.out;
  const std::string report = testing::ReadFileText(dir_ / "out/r.csv");
  EXPECT_NE(report.find(Path("out/ndvi_2401.bil")), std::string::npos) << report;
  EXPECT_EQ(report.find('/'), std::string::npos) << report;

  const CliRun preview = Cli({"preview", "--out-dir", Path("pictures"), Path("s2/ndvi_2401.img")});
  EXPECT_EQ(preview.status, 0) << preview.err;
  EXPECT_EQ(preview.out, Path("pictures/ndvi_2401.png") + "\n");
}

// The climatology, the anomalies' GeoTIFFs in a folder and dates added to a cube, on paths with backslashes.
TEST_F(BackslashPathsTest, TheBulletinsCommandsKeepTheSeparator) {
  ASSERT_EQ(
      Cli({"stack", "--dates", Path("dates.csv"), "--out", Path("t.nc"), Path("s2/ndvi_2401.img")}).status,
      0);
  const CliRun added =
      Cli({"stack", "--append", "--dates", Path("dates.csv"), "--out", Path("t.nc"), Path("s2")});
  EXPECT_EQ(added.status, 1);  // ndvi_2401.img is in the cube already
  EXPECT_NE(added.err.find(Path("s2/ndvi_2401.img") + ": the same period as ndvi_2401.img of the cube " +
                           Path("t.nc")),
            std::string::npos)
      << added.err;
  ExpectNoSlash(added);
  const CliRun appended = Cli(
      {"stack", "--append", "--dates", Path("dates.csv"), "--out", Path("t.nc"), Path("s2/ndvi_2402.img")});
  EXPECT_EQ(appended.status, 0) << appended.err;
  EXPECT_EQ(appended.err, "1 image added to " + Path("t.nc") + ", which now holds 2 dates\n");

  const CliRun climatology = Cli({"climatology", Path("t.nc"), "--out", Path("c.nc")});
  EXPECT_EQ(climatology.status, 0) << climatology.err;
  ExpectNoSlash(climatology);
  const CliRun tifs = Cli({"anomaly", Path("t.nc"), "--climatology", Path("c.nc"), "--kind", "difference",
                           "--format", "gtiff", "--out-dir", Path("tifs")});
  EXPECT_EQ(tifs.status, 0) << tifs.err;
  EXPECT_EQ(tifs.out, Path("tifs/value_difference_2024-01-01.tif") + "\n" +
                          Path("tifs/value_difference_2024-01-11.tif") + "\n");
  EXPECT_TRUE(RegularFileSize(dir_ / "tifs/value_difference_2024-01-11.tif"));
}

// zonal: the zones of GeoJSON and of a shapefile (whose .shx, .dbf and .prj shapelib finds beside the .shp,
// by the path as it is typed) over a cube, the table written where --out says.
TEST_F(BackslashPathsTest, ZonalReadsTheZonesAndWritesItsTable) {
  const CliRun stack = Cli({"stack", "--dates", Path("dates.csv"), "--out", Path("t.nc"), Path("s2")});
  ASSERT_EQ(stack.status, 0) << stack.err;
  // The grid's centres: longitudes 20 and 21, latitudes 10 and 9.
  const std::vector<testing::TestZone> zones = {
      {"West", {{{{19.5, 8.5}, {20.5, 8.5}, {20.5, 10.5}, {19.5, 10.5}}}}}};
  std::filesystem::create_directories(NativePath(dir_ / "zones"));
  testing::WriteFileText(dir_ / "zones/z.geojson", testing::GeoJsonOf(zones));
  for (const auto& [extension, bytes] : testing::ShapefileOf(zones, testing::kWgs84Prj))
    testing::WriteFileBytes(dir_ / ("zones/z" + extension), bytes);
  for (const char* zones_file : {"zones/z.geojson", "zones/z.shp"}) {
    SCOPED_TRACE(zones_file);
    const CliRun zonal =
        Cli({"zonal", "--zones", Path(zones_file), "--out", Path("out/table.csv"), Path("t.nc")});
    EXPECT_EQ(zonal.status, 1);  // the folder out does not exist yet
    EXPECT_TRUE(zonal.err.starts_with("quorvel-cli: Cannot create file " + Path("out/table.csv") + ": "))
        << zonal.err;
    std::filesystem::create_directories(NativePath(dir_ / "out"));
    const CliRun made =
        Cli({"zonal", "--zones", Path(zones_file), "--out", Path("out/table.csv"), Path("t.nc")});
    EXPECT_EQ(made.status, 0) << made.err;
    ExpectNoSlash(made);
    EXPECT_EQ(made.err, "1 zone over 2 dates into " + Path("out/table.csv") + "\n");
    const std::string table = testing::ReadFileText(dir_ / "out/table.csv");
    EXPECT_NE(table.find("\r\nWest,2024-01-01,2024-01-10,2,"), std::string::npos) << table;
    std::filesystem::remove_all(NativePath(dir_ / "out"));
  }
}

// The catalogue of a folder typed with backslashes: its messages keep them, its links are URIs with "/",
// whatever the system's separators, and its items' ids are the GeoTIFFs' places under the folder.
TEST_F(BackslashPathsTest, TheCatalogueLinksWithSlashes) {
  std::filesystem::create_directories(NativePath(dir_ / "arch/2024"));
  TestImage::Geographic(2, 2, 10, 20, 1).WriteTo(dir_ / "arch/2024/ndvi_2401.img");
  const CliRun run = Cli({"convert", "--out-dir", Path("cat"), "--format", "gtiff", "--recursive", "--stac",
                          "--dates", Path("dates.csv"), Path("arch")});
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectNoSlash(run);
  EXPECT_NE(run.err.find(Path("cat/catalog.json") + ": 1 image in 1 collection\n"), std::string::npos)
      << run.err;
  const std::string item = testing::ReadFileText(dir_ / "cat/stac/items/2024/ndvi_2401.json");
  EXPECT_NE(item.find("\"id\": \"2024/ndvi_2401\""), std::string::npos) << item;
  EXPECT_NE(item.find("\"href\": \"../../../2024/ndvi_2401.tif\""), std::string::npos) << item;
  EXPECT_NE(item.find("\"href\": \"../../../catalog.json\""), std::string::npos) << item;
  EXPECT_EQ(item.find('\\'), std::string::npos) << item;
  const std::string catalogue = testing::ReadFileText(dir_ / "cat/catalog.json");
  EXPECT_NE(catalogue.find("\"href\": \"./stac/kind1-geographic-2x2-"), std::string::npos) << catalogue;
}

}  // namespace
}  // namespace quorvel
