// The statistics by zone end to end, through the real program: `zonal` against numpy with shapely's polygons
// and pyproj (tests/cli/zonal_reference.py under Debian's python3), on a geographic grid and on projected
// ones, over cubes of stored bytes and of physical values, for zones in GeoJSON and in a shapefile written by
// pyshp in a UTM zone; the table's two forms and what is said; and `series --points`.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/quorvel_cli.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zone_files.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;

struct ZonalRun {
  int status;
  std::string out, err;
};

ZonalRun Program(const std::vector<std::string>& args) {
  const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, args);
  return {run.status, run.out, run.err};
}

ZonalRun Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunCli(args, {out, err, false});
  return {status, out.str(), err.str()};
}

testing::Reader ZonalReference() {
  return {"numpy, netCDF4, pyproj, shapely and pyshp",
          "/usr/bin/python3",
          {QUORVEL_ZONAL_REFERENCE, "--check"},
          "Run `make test`, which installs them, or `apt-get install python3-netcdf4 python3-pyproj "
          "python3-shapely python3-pyshp`"};
}

// Three dekads of an image: bytes that differ by date and pixel, with missing bytes (0 and 1 for kind 1)
// here and there and, on the third date, a block of them.
void WriteDekads(const TestImage& grid, const std::string& folder) {
  for (int d = 0; d < 3; ++d) {
    TestImage image = grid;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(grid.rows) * grid.cols);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const std::size_t row = i / grid.cols, col = i % grid.cols;
      pixels[i] = static_cast<std::uint8_t>((i * 37 + d * 101 + row * col) % 256);
      if (d == 2 && 3 * row < static_cast<std::size_t>(grid.rows) &&
          2 * col < static_cast<std::size_t>(grid.cols))
        pixels[i] = 0;
    }
    image.pixels = pixels;
    image.WriteTo(folder + "/ndvi_2401d" + std::to_string(d + 1) + ".img");
  }
}

TEST(ZonalTest, NumpyWithShapelysPolygonsFindsTheSameTable) {
  if (testing::ReaderMissing(ZonalReference())) return;
  struct Grid {
    const char* what;
    TestImage image;
  };
  TestImage geographic = TestImage::Geographic(30, 40, 5, 30, 0.25L);
  TestImage lcc = testing::Projected(4, 40, -96, 20);  // 20 km pixels
  lcc.Real(7, 33).Real(8, 45);
  TestImage albers = testing::Projected(8, 23, -96, 25000);
  albers.Real(7, 29.5L).Real(8, 45.5L);
  for (TestImage* projected : {&lcc, &albers}) {
    projected->rows = 30;
    projected->cols = 40;
    projected->Real(3, 20).Real(4, 15);
  }
  for (const Grid& grid : {Grid{"geographic grid", geographic}, Grid{"Lambert conformal conic, 20 km", lcc},
                           Grid{"Albers equal-area, 25 km", albers}}) {
    SCOPED_TRACE(grid.what);
    TempDir dir;
    std::filesystem::create_directories(dir / "archive");
    WriteDekads(grid.image, dir / "archive");
    for (const char* values : {"stored", "physical"}) {
      SCOPED_TRACE(values);
      const std::string cube = dir / (std::string(values) + ".nc");
      const ZonalRun stack = Program({"stack", "--dates", "ndvi_{yy}{mm}d{dekad}.img", "--values", values,
                                      "--out", cube, dir / "archive"});
      ASSERT_EQ(stack.status, 0) << stack.err;
      const testing::ProgramRun zones =
          testing::RunProgram("/usr/bin/python3", {QUORVEL_ZONAL_REFERENCE, "zones", cube, dir.path()});
      ASSERT_EQ(zones.status, 0) << zones.err;
      for (const char* file : {"zones.geojson", "zones.shp"}) {
        SCOPED_TRACE(file);
        const std::string table = dir / (std::string(values) + "-" + file + ".csv");
        const ZonalRun zonal = Program({"zonal", "--zones", dir / file, "--out", table, cube});
        ASSERT_EQ(zonal.status, 0) << zonal.err;
        EXPECT_EQ(zonal.err,
                  "quorvel-cli: " + dir / file +
                      ": warning: the zone outside holds no pixel centre of the cube; its rows count "
                      "0\n6 zones over 3 dates into " +
                      table + "\n");
        const testing::ProgramRun check = testing::RunProgram(
            "/usr/bin/python3", {QUORVEL_ZONAL_REFERENCE, "check", cube, dir / file, table});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
      }
    }
  }
}

// The CSV's cells that a spreadsheet would take for formulas are neutral, the JSON keeps the names as they
// are, a zone without a pixel is named in a warning and keeps its rows, and a zone with a hole loses the
// pixels of its hole.
TEST(ZonalTest, TheTableAsCsvAndAsJson) {
  TempDir dir;
  // Pixel centres at longitudes 30 to 30.75 and latitudes 5 down to 4.25 (0.25 degree cells).
  TestImage image = TestImage::Geographic(4, 4, 5, 30, 0.25L);
  // Kind 1: value = byte / 256 - 0.3203125, byte 0 missing; byte 18 is -0.25.
  image.pixels = std::vector<std::uint8_t>{18, 18, 18, 18, 18, 60, 70, 18, 18, 100, 110, 18, 0, 0, 0, 0};
  image.WriteTo(dir / "ndvi_2401d1.img");
  ASSERT_EQ(Program({"stack", "--dates", "ndvi_{yy}{mm}d{dekad}.img", "--out", dir / "c.nc",
                     dir / "ndvi_2401d1.img"})
                .status,
            0);
  const testing::Corners all = {{29.9, 4.1}, {30.9, 4.1}, {30.9, 5.1}, {29.9, 5.1}};
  const testing::Corners middle = {{30.1, 4.4}, {30.6, 4.4}, {30.6, 4.9}, {30.1, 4.9}};
  const testing::Corners far = {{50, 50}, {51, 50}, {51, 51}};
  testing::WriteFileText(
      dir / "z.geojson",
      testing::GeoJsonOf({{"=SUM(A1)", {{all, middle}}}, {"-far, away", {{far}}}, {"Plain", {{middle}}}}));
  const ZonalRun csv = Cli({"zonal", "--zones", dir / "z.geojson", "--out", dir / "t.csv", dir / "c.nc"});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out, "");
  EXPECT_EQ(csv.err,
            "quorvel-cli: " + dir / "z.geojson" +
                ": warning: the zone -far, away holds no pixel centre of the cube; its rows count 0\n"
                "3 zones over 1 date into " +
                dir / "t.csv\n");
  // The outer zone: its 16 pixels less the 4 of its hole, the last row's 4 missing, the 8 others -0.25 (a
  // power of two, whose weighted mean is exact). The middle: 60 and 70, 100 and 110 (two rows).
  const std::string table = testing::ReadFileText(dir / "t.csv");
  const std::string head =
      "zone,start,end,pixels,valid,mean,median,min,max\r\n"
      "'=SUM(A1),2024-01-01,2024-01-10,12,8,-0.25,-0.25,-0.25,-0.25\r\n"
      "\"'-far, away\",2024-01-01,2024-01-10,0,0,,,,\r\n"
      "Plain,2024-01-01,2024-01-10,4,4,";
  EXPECT_TRUE(table.starts_with(head)) << table;
  EXPECT_TRUE(table.ends_with(",0.01171875,-0.0859375,0.109375\r\n")) << table;
  const ZonalRun json = Cli({"zonal", "--zones", dir / "z.geojson", "--out", dir / "t.json", dir / "c.nc"});
  EXPECT_EQ(json.status, 0) << json.err;
  const nlohmann::json rows = nlohmann::json::parse(testing::ReadFileText(dir / "t.json"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["zone"], "=SUM(A1)");
  EXPECT_EQ(rows[0]["pixels"], 12);
  EXPECT_EQ(rows[0]["median"], -0.25);
  EXPECT_EQ(rows[1]["zone"], "-far, away");
  EXPECT_TRUE(rows[1]["mean"].is_null() && rows[1]["median"].is_null() && rows[1]["min"].is_null());
  // The plain zone's mean weighs its row nearer the equator, of larger cells, a little more: above the mean
  // of its four values, 0.01171875, by less than their spread times the cells' difference in area (1e-3).
  const double mean = rows[2]["mean"].get<double>();
  EXPECT_GT(mean, 0.01171875);
  EXPECT_LT(mean, 0.01171875 + 0.2 * 1e-3);
  EXPECT_EQ(table.substr(head.size(), table.find(',', head.size()) - head.size()), rows[2]["mean"].dump());
}

// A climatology has a variable for each statistic, which --variable names. Of a single year, each statistic
// of a period is that year's value: the table of its mean, its median, its minimum and its maximum is the
// table of the cube of physical values (whose floats are summed in the same order); its count has the same
// pixels, and their number of values as each value.
TEST(ZonalTest, AClimatologyIsSummarisedStatisticByStatistic) {
  TempDir dir;
  std::filesystem::create_directories(dir / "archive");
  WriteDekads(TestImage::Geographic(30, 40, 5, 30, 0.25L), dir / "archive");
  ASSERT_EQ(Program({"stack", "--dates", "ndvi_{yy}{mm}d{dekad}.img", "--out", dir / "c.nc", dir / "archive"})
                .status,
            0);
  ASSERT_EQ(Program({"stack", "--dates", "ndvi_{yy}{mm}d{dekad}.img", "--values", "physical", "--out",
                     dir / "physical.nc", dir / "archive"})
                .status,
            0);
  ASSERT_EQ(Program({"climatology", dir / "c.nc", "--out", dir / "clim.nc"}).status, 0);
  const testing::Corners west = {{29.9, -2.6}, {35.1, -2.6}, {35.1, 5.1}, {29.9, 5.1}};
  const testing::Corners middle = {{32.1, 0.1}, {37.6, 0.1}, {37.6, 3.9}, {32.1, 3.9}};
  testing::WriteFileText(dir / "z.geojson", testing::GeoJsonOf({{"west", {{west}}}, {"middle", {{middle}}}}));
  const auto table = [&](const std::string& cube, const std::vector<std::string>& more) {
    std::vector<std::string> args = {"zonal", "--zones", dir / "z.geojson", "--out", dir / "t.csv"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(cube);
    const ZonalRun run = Cli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "2 zones over 3 dates into " + dir / "t.csv\n");
    return testing::ReadFileText(dir / "t.csv");
  };
  const std::string of_the_cube = table(dir / "physical.nc", {});
  for (const char* statistic : {"value_mean", "value_median", "value_min", "value_max"}) {
    SCOPED_TRACE(statistic);
    EXPECT_EQ(table(dir / "clim.nc", {"--variable", statistic}), of_the_cube);
  }
  const nlohmann::json counts = [&] {
    const ZonalRun run = Cli({"zonal", "--zones", dir / "z.geojson", "--variable", "value_count", "--out",
                              dir / "t.json", dir / "clim.nc"});
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(testing::ReadFileText(dir / "t.json"));
  }();
  ASSERT_EQ(counts.size(), 6u);
  for (const nlohmann::json& row : counts) {
    EXPECT_EQ(row["valid"], row["pixels"]) << row.dump();  // a count of 0 is a value too
    EXPECT_LE(row["max"].get<double>(), 1) << row.dump();
  }

  const ZonalRun unnamed =
      Cli({"zonal", "--zones", dir / "z.geojson", "--out", dir / "u.csv", dir / "clim.nc"});
  EXPECT_EQ(unnamed.status, 1);
  EXPECT_EQ(unnamed.err, "quorvel-cli: " + dir / "clim.nc" +
                             " has several data variables (value_mean, value_median, value_min, value_max, "
                             "value_std, value_count): name the one to read\n");
  const ZonalRun unknown = Cli(
      {"zonal", "--zones", dir / "z.geojson", "--variable", "ndvi", "--out", dir / "u.csv", dir / "clim.nc"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find(dir / "clim.nc"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("ndvi"), std::string::npos) << unknown.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "u.csv"));
}

TEST(ZonalTest, AWrongCommandLineIsAUsageError) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no zones", {"zonal", "--out", "t.csv", "c.nc"}, "zonal needs --zones ZONES.geojson or ZONES.shp"},
      {"no table", {"zonal", "--zones", "z.geojson", "c.nc"}, "zonal needs --out STATS.csv or STATS.json"},
      {"a table of another kind",
       {"zonal", "--zones", "z.geojson", "--out", "t.txt", "c.nc"},
       "--out names a .csv or .json file, not t.txt"},
      {"no cube", {"zonal", "--zones", "z.geojson", "--out", "t.csv"}, "zonal reads one cube"},
      {"two cubes",
       {"zonal", "--zones", "z.geojson", "--out", "t.csv", "a.nc", "b.nc"},
       "zonal reads one cube"},
      {"an empty field",
       {"zonal", "--zones", "z.geojson", "--field=", "--out", "t.csv", "c.nc"},
       "--field needs a name"},
      {"an empty variable",
       {"zonal", "--zones", "z.geojson", "--variable=", "--out", "t.csv", "c.nc"},
       "--variable needs a name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ZonalRun run = Cli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string("quorvel-cli: ") + c.error + "\nTry 'quorvel-cli --help'\n");
  }
}

// `series --points`: the points of a CSV file as a spreadsheet writes it, each named by its name; the same
// history as --at gives for its place.
TEST(SeriesTest, PointsFromAFileAreNamedByTheirNames) {
  TempDir dir;
  TestImage image = TestImage::Geographic(6, 8, 5, 30, 0.25L);
  image.WriteTo(dir / "rfe20240101.img");
  ASSERT_EQ(
      Program({"stack", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", dir / "c.nc", dir / "rfe20240101.img"})
          .status,
      0);
  const ZonalRun at = Cli({"series", "--at", "31,4.25", dir / "c.nc"});
  ASSERT_EQ(at.status, 0) << at.err;
  // The record after its point: ",2024-01-01,...\r\n".
  const std::string tail = at.out.substr(at.out.find("\"31,4.25\"") + 9);
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a header, commas, LF", "name,lon,lat\nMarket,31,4.25\n"},
      {"no header, CR LF", "Market,31,4.25\r\n"},
      {"a byte-order mark, semicolons and decimal commas, columns named in another order, one more",
       "\xEF\xBB\xBFLat;Name;Longitude;Elevation\r\n4,25;Market;31;1200\r\n"},
      {"quoted fields, spaces around them, an empty line",
       "name,lon,lat\r\n\r\n\"Market\" , \"31\", 4.25\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFileText(dir / "points.csv", c.text);
    const ZonalRun run = Cli({"series", "--points", dir / "points.csv", dir / "c.nc"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "point,start,end,image,byte,value,status\r\nMarket" + tail);
  }
  // A name that a spreadsheet would take for a formula is a neutral cell; --at's points come first.
  testing::WriteFileText(dir / "points.csv", "name,lon,lat\n\"=1+1\",31,4.25\n");
  const ZonalRun both = Cli({"series", "--at", "31,4.25", "--points", dir / "points.csv", dir / "c.nc"});
  EXPECT_EQ(both.out, "point,start,end,image,byte,value,status\r\n\"31,4.25\"" + tail + "'=1+1" + tail);

  const std::vector<Case> wrong = {
      {"a name given twice", "name,lon,lat\nA,31,4.25\nA,31,4.5\n"},
      {"a row short of its latitude", "name,lon,lat\nA,31\n"},
      {"a latitude beyond a pole", "A,31,91\n"},
      {"a longitude that is no number", "A,east,4\n"},
      {"an empty name", ",31,4\n"},
      {"a quoted field not closed", "\"A,31,4\n"},
  };
  const std::vector<std::string> messages = {
      "points.csv, line 3: the name A is given twice",
      "points.csv, line 2: a row needs its name, lon and lat",
      "points.csv, line 1: the latitude 91 is not a number from -90 to 90",
      "points.csv, line 1: the longitude east is not a number from -180 to 180",
      "points.csv, line 1: a point needs a name",
      "points.csv, line 1: a quoted field is not closed",
  };
  for (std::size_t i = 0; i < wrong.size(); ++i) {
    SCOPED_TRACE(wrong[i].what);
    testing::WriteFileText(dir / "points.csv", wrong[i].text);
    const ZonalRun run = Cli({"series", "--points", dir / "points.csv", dir / "c.nc"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quorvel-cli: " + dir / messages[i] + "\nTry 'quorvel-cli --help'\n");
  }
}

}  // namespace
}  // namespace quorvel
