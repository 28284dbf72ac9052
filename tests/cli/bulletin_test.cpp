// The bulletin's commands end to end, through the real program: stack's names, an archive that grows
// (--append) and one with damaged images (--skip-damaged), the climatology and the anomalies read back by an
// independent reader (xarray and numpy under Debian's python3, tests/cli/read_bulletin.py) that computes
// every statistic, anomaly and index again from the cube, a climatology that does not fit refused, and
// interruptions by signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "preview/palettes.h"
#include "preview/picture.h"
#include "series/netcdf_file.h"
#include "tests/support/hostile_cubes.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/png_reader.h"
#include "tests/support/program_run.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;
namespace fs = std::filesystem;

// Every run but the interrupted ones goes through here: the built command-line program is started
// with these arguments, and the tests judge it by its exit status, standard output and standard
// error alone.
testing::ProgramRun Program(const std::vector<std::string>& args) {
  return testing::RunProgram(QUORVEL_CLI_PATH, args);
}

// What a test needs to know of the outside reader: its name, the interpreter, the arguments that
// probe it and the advice on installing it. The test hands this to ReaderMissing and returns early
// when that says the reader is missing.
testing::Reader Xarray() {
  return {"xarray with netCDF4 and numpy",
          "/usr/bin/python3",
          {QUORVEL_BULLETIN_READER, "--check"},
          "Run `make test`, which installs them, or `apt-get install python3-xarray python3-netcdf4 "
          "python3-numpy`"};
}

// The same kind of description for the script that reads cubes back. It is a separate one because
// that script needs pyproj where the bulletin's reader needs numpy.
testing::Reader CubeReaderScript() {
  return {"xarray with netCDF4 and pyproj",
          "/usr/bin/python3",
          {QUORVEL_CUBE_READER, "--check"},
          "Run `make test`, which installs them, or `apt-get install python3-xarray python3-netcdf4 "
          "python3-pyproj`"};
}

// Puts the text between quotes for the JSON the tests write by hand. Nothing is escaped, so the
// text must hold no quote or backslash of its own; the callers pass paths in the temporary folder,
// variable names, dates and plain phrases.
std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Every entry of a folder with its bytes.
std::map<std::string, std::vector<std::uint8_t>> Contents(const std::string& folder) {
  // Keys are paths relative to the folder, and folders below it are entries too, with no bytes.
  // Comparing the result from before a run with that from after it therefore shows a new, missing
  // or changed file, a leftover temporary file, and a newly made output folder.
  std::map<std::string, std::vector<std::uint8_t>> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    contents[name] =
        entry.is_directory() ? std::vector<std::uint8_t>{} : testing::ReadFileBytes(entry.path());
  }
  return contents;
}

// An archive of dekads 1, 6 and 36 of 2001 to 2004 or a later year (2004's sixth ends on 29 February) without
// the sixth of 2002, named ndvi_YYYYDD.img, whose pixels are made to meet every case of the statistics: pixel
// 0 is never valid (no statistic), pixel 1 only in 2001 (no standard deviation), pixel 2 holds the same byte
// every date (a standard deviation of 0 and a maximum that is the minimum), of value `zero_byte` (a normal of
// 0); pixel 3 is missing in 2003 (medians of even counts); the others change with the date.
struct Archive {
  std::vector<std::string> names;  // in the order of their periods
};

// The image comes by value because its pixels are replaced for each date; the caller's grid, kind
// and calibration stay as they were and can serve again.
Archive WriteArchive(const std::string& folder, TestImage image, std::uint8_t missing, std::uint8_t zero_byte,
                     int last_year = 2004) {
  fs::create_directories(folder);
  Archive archive;
  for (int year = 2001; year <= last_year; ++year) {
    for (int dekad : {1, 6, 36}) {
      // Leaving this date out gives the dekads of the year unequal numbers of dates: over 2001 to
      // 2004 dekads 1 and 36 have four each and dekad 6 has three, 11 in all.
      if (year == 2002 && dekad == 6) continue;
      // A running number of the date, which also counts the date left out: dekad 36 of 2002 is
      // (2002 - 2001) * 3 + 2 = 5 and dekad 1 of 2003 is 6.
      const int d = (year - 2001) * 3 + (dekad == 1 ? 0 : dekad == 6 ? 1 : 2);
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(image.rows) * image.cols);
      // Pixel 4 gets 4 * 37 + 16 = 164 on date 0 and (164 + 101) % 250 = 15 on date 1. The
      // remainder keeps bytes within 0 to 249, so a missing byte of 254 cannot turn up by chance,
      // while one of 0 can.
      for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 37 + static_cast<std::size_t>(d) * 101 + i * i) % 250);
      // The special pixels are set after the formula has filled the array, since it would
      // overwrite them otherwise.
      pixels[0] = missing;
      // One valid year leaves one value for each dekad over the whole archive. Over the base years
      // 2002-2003 this pixel has no value at all.
      if (year != 2001) pixels[1] = missing;
      pixels[2] = zero_byte;
      // Over 2001 to 2004 this leaves pixel 3 the years 2001, 2002 and 2004 for dekad 1 but just
      // 2001 and 2004 for dekad 6, whose median has to come from two values.
      if (year == 2003) pixels[3] = missing;
      image.pixels = pixels;
      // The dekad is padded to two digits, so dekad 6 of 2001 becomes ndvi_200106.img, which is
      // the form kPattern reads back.
      const std::string name =
          "ndvi_" + std::to_string(year) + (dekad < 10 ? "0" : "") + std::to_string(dekad) + ".img";
      image.WriteTo(folder + "/" + name);
      archive.names.push_back(name);
    }
  }
  return archive;
}

// Must stay in step with the names WriteArchive builds: a four-digit year, then the dekad's number
// within the year, 1 to 36, in two digits.
const char kPattern[] = "ndvi_{yyyy}{dekad36}.img";

TEST(ClimatologyCommandTest, XarrayAndNumpyFindEveryStatisticAnomalyAndIndexToTheBit) {
  // Without the outside reader there is nothing to judge the results with, so the test ends here
  // before any file is written.
  if (testing::ReaderMissing(Xarray())) return;
  TestImage geographic = TestImage::Geographic(6, 8, 5, 30, 0.25L);
  TestImage lcc = testing::Projected(4, 40, -96, 100);
  lcc.Real(7, 33).Real(8, 45);
  lcc.kind = 10;
  // A calibration whose values fill a float's bits, so that the order and the precision of every sum show.
  TestImage calibrated = TestImage::Geographic(6, 8, 5, 30, 0.25L);
  // With this calibration byte 33 works out at 0.1 x 33 - 3.3 = 0, which is why the first case
  // takes 33 as its zero_byte. Steps of 0.1 have no exact binary form, so a sum taken in another
  // order or precision can end in other bits.
  calibrated.kind = 200;
  calibrated.slope = testing::Six(0.1L);
  calibrated.intercept = testing::Six(-3.3L);
  // Each case is one archive and one way of stacking it. The variable, units and long name are
  // what the cube must then carry: the names given on the command line where there are some,
  // otherwise those that follow from the image kind.
  const struct {
    const char* what;
    TestImage image;
    std::uint8_t missing, zero_byte;
    const char* values;
    std::vector<std::string> names;  // stack's naming options
    std::string variable, units, long_name;
    // Cases that leave this out get four years. The first one sets 2012 and so has twelve values
    // for most dekads, which makes for longer sums.
    int last_year = 2004;
  } cases[] = {
      {"geographic grid, kind 200 (0.1 x byte - 3.3), stored bytes, twelve years",
       calibrated,
       254,
       33,
       "stored",
       {},
       "value",
       "",
       "values of image kind 200, calibrated by the file",
       2012},
      {"geographic grid, kind 1, stored bytes, named",
       geographic,
       0,
       82,
       "stored",
       {"--name", "ndvi", "--units", "1", "--long-name", "a test index", "--standard-name", "test_index"},
       "ndvi",
       "1",
       "a test index"},
      {"geographic grid, kind 1, physical values",
       geographic,
       0,
       82,
       "physical",
       {},
       "value",
       "1",
       "normalized difference vegetation index"},
      {"Lambert conformal conic, kind 10, stored bytes",
       lcc,
       254,
       0,
       "stored",
       {"--name", "rain"},
       "rain",
       "",
       "values of image kind 10"},
      {"Lambert conformal conic, kind 10, physical values",
       lcc,
       254,
       0,
       "physical",
       {},
       "value",
       "",
       "values of image kind 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteArchive(dir / "archive", c.image, c.missing, c.zero_byte, c.last_year);
    // The naming options go in before the folder of images, which comes last as the one operand.
    std::vector<std::string> stack = {"stack",  "--dates", kPattern,       "--values",
                                      c.values, "--out",   dir / "cube.nc"};
    stack.insert(stack.end(), c.names.begin(), c.names.end());
    stack.push_back(dir / "archive");
    const testing::ProgramRun stacked = Program(stack);
    // The later steps read cube.nc, so a failed stack ends the test here with the program's own
    // message instead of a chain of failures that follow from it.
    ASSERT_EQ(stacked.status, 0) << stacked.err;

    const testing::ProgramRun all = Program({"climatology", dir / "cube.nc", "--out", dir / "all.nc"});
    ASSERT_EQ(all.status, 0) << all.err;
    // The number of dates is three a year less the one left out: 3 * (2004 - 2000) - 1 = 11 for
    // the short archives and 3 * 12 - 1 = 35 for the one that runs to 2012.
    EXPECT_EQ(all.err, "3 dekads of the year over 2001-" + std::to_string(c.last_year) + " (" +
                           std::to_string(3 * (c.last_year - 2000) - 1) + " dates) written to " +
                           dir / "all.nc\n");
    // A narrow base makes the thin cases: dekads 1 and 36 have two dates each, while dekad 6 has
    // just the one of 2003, a year in which pixel 3 is missing.
    const testing::ProgramRun base =
        Program({"climatology", dir / "cube.nc", "--base", "2002-2003", "--out", dir / "base.nc"});
    ASSERT_EQ(base.status, 0) << base.err;

    // The options and the json of a row must say the same thing, once to the program and once to
    // the reader, or the reader would compute a different anomaly from the one written. Each json
    // piece starts with a comma because it follows the kind inside an object.
    const struct {
      std::string file, climatology, kind;
      std::vector<std::string> options;
      std::string json;  // what the reader is told of the options
    } anomalies[] = {
        {"difference.nc", "all.nc", "difference", {}, ""},
        {"median.nc", "base.nc", "difference", {"--of", "median"}, ", \"of\": \"median\""},
        {"percent.nc", "all.nc", "percent", {"--min-normal", "0.1"}, ", \"min_normal\": 0.1"},
        {"standardized.nc", "all.nc", "standardized", {}, ""},
        {"vci.nc",
         "all.nc",
         "vci",
         {"--from", "2003-01-01", "--to", "2004-01-10"},
         ", \"from\": \"2003-01-01\", \"to\": \"2004-01-10\""},
    };
    // The reader gets the cube and, for both climatologies, the base years it has to use. It works
    // from these and the cube, so the years must match those of the two climatology runs above.
    std::string json = "{\"cube\": " + Quoted(dir / "cube.nc") + ", \"variable\": " + Quoted(c.variable) +
                       ", \"kind\": \"dekad\", \"climatologies\": [{\"path\": " + Quoted(dir / "all.nc") +
                       ", \"base\": [2001, " + std::to_string(c.last_year) +
                       "]}, {\"path\": " + Quoted(dir / "base.nc") +
                       ", \"base\": [2002, 2003]}], \"anomalies\": [";
    for (const auto& a : anomalies) {
      // The anomaly is computed for the whole cube, except where a row's options narrow it: the
      // vci row starts with 2003 and stops on 10 January 2004, the last day of that year's first
      // dekad.
      std::vector<std::string> args = {"anomaly", dir / "cube.nc", "--climatology", dir / a.climatology,
                                       "--kind",  a.kind,          "--out",         dir / a.file};
      args.insert(args.end(), a.options.begin(), a.options.end());
      const testing::ProgramRun run = Program(args);
      ASSERT_EQ(run.status, 0) << a.file << ": " << run.err;
      // The loop variable is a reference into the array, so its address equals the array's start
      // for the first row alone; that row gets no comma before it. Taking the row by value would
      // break this test.
      json += std::string(&a == anomalies ? "" : ", ") + "{\"path\": " + Quoted(dir / a.file) +
              ", \"climatology\": " + Quoted(dir / a.climatology) + ", \"kind\": " + Quoted(a.kind) + a.json +
              "}";
    }
    // Four options with their values make 8 strings, and only the fully named case has that many;
    // it is the one that passes --standard-name. A new case with 8 strings of other options would
    // be taken for it too.
    const std::string standard = c.names.size() == 8 ? Quoted("test_index") : "null";
    // Keys have the form path|variable. Units and standard name have to carry over from the cube's
    // variable to the _std one, whereas the _count variable has a standard name of its own and
    // units of 1 whatever the cube's units are.
    json += "], \"attributes\": {" + Quoted(dir / "cube.nc|" + c.variable) +
            ": {\"long_name\": " + Quoted(c.long_name) +
            ", \"units\": " + (c.units.empty() ? "null" : Quoted(c.units)) +
            ", \"standard_name\": " + standard + "}, " + Quoted(dir / "all.nc|" + c.variable + "_std") +
            ": {\"units\": " + (c.units.empty() ? "null" : Quoted(c.units)) +
            ", \"standard_name\": " + standard +
            ", \"ancillary_variables\": " + Quoted(c.variable + "_count") + "}, " +
            Quoted(dir / "all.nc|" + c.variable + "_count") +
            ": {\"standard_name\": \"number_of_observations\", \"units\": \"1\"}}}";
    testing::WriteFileText(dir / "wanted.json", json);
    const testing::ProgramRun read =
        testing::RunProgram("/usr/bin/python3", {QUORVEL_BULLETIN_READER, dir / "wanted.json"});
    // The reader's whole verdict is its exit status; what it printed is shown on failure because
    // it says which value or attribute differed.
    EXPECT_EQ(read.status, 0) << read.out << read.err;
  }
}

// A climatology that is not of the cube's grid, kind of images or kind of periods, that lacks a period of the
// cube, or that is no climatology, is refused with what differs, and nothing is written.
TEST(AnomalyCommandTest, AClimatologyThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  // Writes the same image under each given name and stacks the files into NAME.nc. A fatal
  // assertion returns from this lambda and not from the test, so the test would go on to its next
  // statement after one.
  const auto cube = [&](const std::string& name, TestImage image, const std::vector<std::string>& images,
                        const std::string& pattern) {
    // Each cube has an input folder of its own, since several of them use the same file names with
    // different grids or kinds.
    fs::create_directories(dir / ("in-" + name));
    std::vector<std::string> args = {"stack", "--dates", pattern, "--out", dir / (name + ".nc")};
    for (const std::string& file : images) {
      image.WriteTo(dir / ("in-" + name + "/" + file));
      args.push_back(dir / ("in-" + name + "/" + file));
    }
    ASSERT_EQ(Program(args).status, 0) << name;
  };
  const TestImage grid = TestImage::Geographic(6, 8, 5, 30, 0.25L);
  // Each variant departs from the cube in one respect, so that the refusal can name only that one:
  // a column more, the same size at another place, the same grid with another image kind.
  TestImage wider = TestImage::Geographic(6, 9, 5, 30, 0.25L);
  TestImage moved = TestImage::Geographic(6, 8, 5, 31, 0.25L);
  TestImage kind6 = grid;
  kind6.kind = 6;
  cube("cube", grid, {"d202401.img", "d202436.img"}, "d{yyyy}{dekad36}.img");
  cube("wider", wider, {"d202401.img", "d202436.img"}, "d{yyyy}{dekad36}.img");
  cube("moved", moved, {"d202401.img", "d202436.img"}, "d{yyyy}{dekad36}.img");
  cube("kind6", kind6, {"d202401.img", "d202436.img"}, "d{yyyy}{dekad36}.img");
  cube("pentads", grid, {"p202401.img", "p202472.img"}, "p{yyyy}{pentad72}.img");
  // Holds dekad 1 alone, while the cube also has dekad 36. Its climatology agrees in grid, kind of
  // images and kind of periods, and fails on the missing entry for 2024-12-21.
  cube("january", grid, {"d202401.img"}, "d{yyyy}{dekad36}.img");
  // These climatologies are valid in themselves and must be written without complaint; they are
  // wrong only when set against cube.nc.
  for (const char* name : {"wider", "moved", "kind6", "pentads", "january"})
    ASSERT_EQ(Program({"climatology", dir / (name + std::string(".nc")), "--out",
                       dir / (name + std::string("-clim.nc"))})
                  .status,
              0);

  const std::string c = dir / "cube.nc";
  const struct {
    const char* what;
    std::string climatology;
    std::string message;  // after "quorvel-cli: "
  } cases[] = {
      {"another size", dir / "wider-clim.nc",
       dir / "wider-clim.nc" + " is a climatology of another grid than " + c +
           ": size 6 x 9 pixels against 6 x 8"},
      {"pixels elsewhere", dir / "moved-clim.nc",
       dir / "moved-clim.nc" + " is a climatology of another grid than " + c +
           ": its pixel centres lie elsewhere"},
      {"another kind of images", dir / "kind6-clim.nc",
       dir / "kind6-clim.nc" + " is a climatology of another kind of images than " + c +
           ": image kind 6 against 1"},
      {"pentads against dekads", dir / "pentads-clim.nc",
       dir / "pentads-clim.nc" + " is a climatology of pentads, " + c + " a cube of dekads"},
      {"a period it lacks", dir / "january-clim.nc",
       dir / "january-clim.nc" + " has no entry for dekad 36 of the year, the period of " + c +
           "'s date 2024-12-21"},
      {"a cube, no climatology", c, c + " is no climatology: it has no global attribute climatology_of"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Taken anew for each case, after all the inputs exist, so that any difference comes from the
    // two runs below.
    const auto before = Contents(dir.path());
    // Both outputs are tried because they begin differently: NetCDF makes one file, GeoTIFF a
    // folder. Since Contents lists folders as well, even an empty tifs folder would count as
    // something written.
    for (const bool gtiff : {false, true}) {
      const testing::ProgramRun run =
          gtiff ? Program({"anomaly", c, "--climatology", k.climatology, "--kind", "percent", "--format",
                           "gtiff", "--out-dir", dir / "tifs"})
                : Program({"anomaly", c, "--climatology", k.climatology, "--kind", "percent", "--out",
                           dir / "a.nc"});
      // Status 1 stands for files that were read and refused; the wrong command lines further down
      // end with 2 and a hint at --help.
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "quorvel-cli: " + k.message + "\n");
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(Contents(dir.path()) == before) << "something was written";
    }
  }

  // Wrong command lines say so in one line, before anything is read.
  const struct {
    // These follow a common beginning that names the cube and the climatology, so a row holds just
    // the options in conflict.
    std::vector<std::string> args;
    std::string message;
  } usages[] = {
      {{"--kind", "standardized", "--of", "median", "--out", "a.nc"},
       "--of chooses the normal of a difference or a percent, not of --kind standardized"},
      {{"--kind", "vci", "--min-normal", "1", "--out", "a.nc"}, "--min-normal goes with --kind percent"},
      {{"--kind", "percent", "--min-normal", "dry", "--out", "a.nc"},
       "--min-normal takes a number, such as 10, not dry"},
      {{"--kind", "vci", "--from", "2024-02-30", "--out", "a.nc"},
       "--from takes a day written YYYY-MM-DD, not 2024-02-30"},
      {{"--kind", "vci", "--from", "2024-02-02", "--to", "2024-02-01", "--out", "a.nc"},
       "--to 2024-02-01 comes before --from 2024-02-02"},
      {{"--kind", "vci", "--format", "gtiff", "--out", "a.nc"}, "--format gtiff writes into --out-dir DIR"},
      {{"--kind", "vci", "--out-dir", "tifs"}, "--out-dir goes with --format gtiff"},
      {{"--kind", "vci", "--compress", "lzw", "--out", "a.nc"},
       "a NetCDF cube cannot be compressed with lzw"},
      {{"--out", "a.nc"}, "anomaly needs --kind difference, percent, standardized or vci"},
      {{"--kind", "vci", "--preview", "--out", "a.nc"}, "--preview goes with --format gtiff"},
      {{"--kind", "vci", "--format", "gtiff", "--out-dir", "tifs", "--range", "0,50"},
       "--range goes with --preview"},
      {{"--kind", "vci", "--format", "gtiff", "--out-dir", "tifs", "--preview", "--range", "50,0"},
       "--range needs LOW below HIGH, not 50,0"},
      {{"--kind", "vci", "--format", "gtiff", "--out-dir", "tifs", "--preview", "--range", "valid"},
       "--range takes auto or LOW,HIGH, two numbers such as -0.2,0.8, not valid"},
      {{"--kind", "vci", "--format", "gtiff", "--out-dir", "tifs", "--preview", "--range", "-nan,1"},
       "--range takes auto or LOW,HIGH, two numbers such as -0.2,0.8, not -nan,1"},
  };
  for (const auto& u : usages) {
    // january-clim.nc does not fit the cube, as shown above. A run that got as far as comparing
    // the two would therefore complain of that with status 1 instead of the usage message with
    // status 2.
    std::vector<std::string> args = {"anomaly", c, "--climatology", dir / "january-clim.nc"};
    args.insert(args.end(), u.args.begin(), u.args.end());
    const testing::ProgramRun run = Program(args);
    EXPECT_EQ(run.status, 2) << u.message;
    EXPECT_EQ(run.err, "quorvel-cli: " + u.message + "\nTry 'quorvel-cli --help'\n");
  }
  // The same for the climatology command, whose rows hold complete command lines. A lone year and
  // a range that runs backwards get the same message, as neither is a FIRST-LAST.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"climatology", c, "--out", "x.nc", "--base", "2020"},
            "--base takes FIRST-LAST, the first and last year, such as 1991-2020, not 2020"},
           {{"climatology", c, "--out", "x.nc", "--base", "2021-2020"},
            "--base takes FIRST-LAST, the first and last year, such as 1991-2020, not 2021-2020"},
           {{"climatology", c}, "climatology needs --out CLIM.nc"},
       }) {
    const testing::ProgramRun run = Program(args);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.err, "quorvel-cli: " + message + "\nTry 'quorvel-cli --help'\n");
  }
  // These base years are well formed, so the command line is accepted. That no date falls in them
  // shows only once the cube is read, hence status 1 and no hint at --help.
  const testing::ProgramRun no_base =
      Program({"climatology", c, "--base", "1991-2020", "--out", dir / "x.nc"});
  EXPECT_EQ(no_base.status, 1);
  EXPECT_EQ(no_base.err, "quorvel-cli: " + c + " has no date in the base years 1991-2020\n");
}

// anomaly --format gtiff --preview: beside each GeoTIFF (the same bytes as without --preview) its picture,
// printed after it, one picture pixel per cube pixel block: every pixel on the kind's ramp or in the colour
// of no value; the pixel never valid in that colour, and the pixel whose value never changes at the ramp's
// centre (a difference of 0, 100 percent; any range given is made symmetric about it) or without a value (no
// standard deviation, no span for the index). A picture that cannot be written ends the run with its
// reason and leaves no file at its name; the GeoTIFF before it stays.
TEST(AnomalyCommandTest, PreviewDrawsEachGeoTiffsPicture) {
  TempDir dir;
  // Pixel 2 holds byte 100 here, not the 82 that stands for a normal of 0 with this kind in the
  // test above: a percent of the normal has to exist for it to come out at 100 and land on the
  // ramp's centre.
  WriteArchive(dir / "in", TestImage::Geographic(6, 8, 5, 30, 0.25L), 0, 100);
  ASSERT_EQ(Program({"stack", "--dates", kPattern, "--name", "ndvi", "--units", "1", "--out", dir / "cube.nc",
                     dir / "in"})
                .status,
            0);
  ASSERT_EQ(Program({"climatology", dir / "cube.nc", "--out", dir / "clim.nc"}).status, 0);
  const Rgb centre = PaletteColour(Palette::kBrownGreen, kCentreEntry);
  // The constant pixel has a value for a difference and a percent. For the other two kinds the
  // divisor is 0, the standard deviation in one and the maximum less the minimum in the other, so
  // it must be drawn as having no value.
  const struct {
    const char* kind;
    std::vector<std::string> options;
    Palette palette;
    std::optional<Rgb> constant;  // pixel 2's colour; nothing: the colour of no value
  } cases[] = {
      {"difference", {}, Palette::kBrownGreen, centre},
      {"difference", {"--range", "-0.1,0.3"}, Palette::kBrownGreen, centre},
      {"percent", {"--range", "auto"}, Palette::kBrownGreen, centre},
      {"standardized", {}, Palette::kBrownGreen, std::nullopt},
      {"vci", {}, Palette::kYellowGreen, std::nullopt},
  };
  for (const auto& c : cases) {
    // A case's options are either empty or --range with its value, so element 1 is the range
    // itself.
    SCOPED_TRACE(std::string(c.kind) + (c.options.empty() ? "" : " " + c.options[1]));
    // The number of options is part of the folder's name to keep the two difference cases apart:
    // out-difference0 and out-difference2.
    const std::string out = dir / (std::string("out-") + c.kind + std::to_string(c.options.size()));
    // Starting with 2004 leaves three dates, the dekads that begin on 1 January, 21 February and
    // 21 December, which are the days in the file names below.
    std::vector<std::string> args = {
        "anomaly",    dir / "cube.nc", "--climatology", dir / "clim.nc", "--kind", c.kind,     "--from",
        "2004-01-01", "--format",      "gtiff",         "--out-dir",     out,      "--preview"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testing::ProgramRun run = Program(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Built in the order the program has to print: by date, and for each date the GeoTIFF before
    // its picture.
    std::string expected_out;
    for (const char* day : {"2004-01-01", "2004-02-21", "2004-12-21"}) {
      const std::string stem = out + "/ndvi_" + c.kind + "_" + day;
      expected_out += stem + ".tif\n" + stem + ".png\n";
    }
    EXPECT_EQ(run.out, expected_out);
    // The case's options are left out on purpose: the one they hold, --range, is refused without
    // --preview.
    const testing::ProgramRun plain =
        Program({"anomaly", dir / "cube.nc", "--climatology", dir / "clim.nc", "--kind", c.kind, "--from",
                 "2004-01-01", "--format", "gtiff", "--out-dir", out + "-plain"});
    ASSERT_EQ(plain.status, 0) << plain.err;

    // All 256 colours of the palette, each packed into one number to make the lookup easy: red 1,
    // green 2, blue 3 become 65536 + 512 + 3 = 66051.
    std::set<std::uint32_t> ramp;
    for (int i = 0; i < 256; ++i) {
      const Rgb colour = PaletteColour(c.palette, i);
      ramp.insert(std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue);
    }
    for (const char* day : {"2004-01-01", "2004-02-21", "2004-12-21"}) {
      const std::string name = std::string("ndvi_") + c.kind + "_" + day;
      EXPECT_TRUE(testing::ReadFileBytes(out + "/" + name + ".tif") ==
                  testing::ReadFileBytes(out + "-plain/" + name + ".tif"))
          << name << ": the GeoTIFF changed";
      const testing::PngPicture png = testing::ReadPng(out + "/" + name + ".png");
      // The map is 8 columns of 64 picture pixels, 512 in all, and the legend adds its own width.
      // The check is fatal because the loops below read pixels by position.
      ASSERT_EQ(png.width, 512 + kLegendWidth) << name;
      ASSERT_EQ(png.height, 384) << name;  // 6 rows of 8 columns: 64 picture pixels a cube pixel
      const auto is = [](const testing::Rgba& p, Rgb colour) {
        return p.alpha == 255 && p.red == colour.red && p.green == colour.green && p.blue == colour.blue;
      };
      // Looks at the map alone, x from 0 to 511. The legend has other colours to draw and is not
      // held to the ramp.
      for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < 512; ++x) {
          const testing::Rgba& p = png.At(x, y);
          ASSERT_TRUE(is(p, kMissingColour) ||
                      (p.alpha == 255 &&
                       ramp.count(std::uint32_t{p.red} << 16 | std::uint32_t{p.green} << 8 | p.blue)))
              << name << ": " << x << ", " << y;
        }
      }
      // The middle of the first 64 x 64 block, well away from its edges.
      EXPECT_TRUE(is(png.At(32, 32), kMissingColour)) << name << ": pixel 0, never valid";
      // Column 2 covers x from 128 to 191, so 2 * 64 + 32 = 160 is its middle. A case without a
      // constant colour falls back to the colour of no value.
      EXPECT_TRUE(is(png.At(2 * 64 + 32, 32), c.constant.value_or(kMissingColour))) << name << ": pixel 2";
    }
  }

  // A folder at the first picture's name makes the writing of that picture fail, while the GeoTIFF
  // before it can still be written.
  fs::create_directories(dir / "taken/ndvi_difference_2004-01-01.png");
  const testing::ProgramRun taken =
      Program({"anomaly", dir / "cube.nc", "--climatology", dir / "clim.nc", "--kind", "difference", "--from",
               "2004-01-01", "--format", "gtiff", "--out-dir", dir / "taken", "--preview"});
  EXPECT_EQ(taken.status, 1);
  // The run stops at the first failure: the GeoTIFF already finished is printed, and neither the
  // failed picture nor a later date appears.
  EXPECT_EQ(taken.out, dir / "taken/ndvi_difference_2004-01-01.tif\n");
  EXPECT_EQ(taken.err, "quorvel-cli: Cannot create file " + dir / "taken/ndvi_difference_2004-01-01.png" +
                           ": Is a directory\n");
  // A temporary file left behind would be a third entry here.
  const auto left = Contents(dir / "taken");
  EXPECT_EQ(left.size(), 2u);  // the folder at the picture's name, and the GeoTIFF
  EXPECT_TRUE(left.count("ndvi_difference_2004-01-01.tif"));
}

// Dates added to a cube, after its last and before it, give the cube a stack of every image gives: the
// independent reader finds every date's values, period and place, and each pixel's history is the same.
TEST(StackTest, AnAppendedCubeHoldsWhatAStackOfEveryImageHolds) {
  if (testing::ReaderMissing(CubeReaderScript())) return;
  TempDir dir;
  const std::vector<std::string> names = {"rfe20240101.img", "rfe20240102.img", "rfe20240103.img",
                                          "rfe20240104.img", "rfe20240105.img", "rfe20240106.img"};
  // The bytes wrap at 256, so date 3 starts with 303 - 256 = 47. Consecutive dates differ by 101
  // in every pixel, which makes a date put in the wrong place show up.
  for (std::size_t d = 0; d < names.size(); ++d) {
    TestImage image = TestImage::Geographic(6, 8, 5, 30, 0.25L);
    std::vector<std::uint8_t> pixels(48);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + d * 101);
    image.pixels = pixels;
    image.WriteTo(dir / names[d]);
  }
  const std::string pattern = "rfe{yyyy}{mm}{dd}.img";
  for (const char* values : {"stored", "physical"}) {
    SCOPED_TRACE(values);
    const std::string grown = dir / (std::string(values) + "-grown.nc"),
                      whole = dir / (std::string(values) + ".nc");
    ASSERT_EQ(Program({"stack", "--dates", pattern, "--values", values, "--name", "rain", "--out", whole,
                       dir / names[0], dir / names[1], dir / names[2], dir / names[3], dir / names[4],
                       dir / names[5]})
                  .status,
              0);
    // Starts with days 1 and 3, which leaves a gap for day 2 and room at the end for days 4 to 6.
    ASSERT_EQ(Program({"stack", "--dates", pattern, "--values", values, "--name", "rain", "--out", grown,
                       dir / names[0], dir / names[2]})
                  .status,
              0);
    // At the end (the cube's time grows), then before its last (the cube is written anew).
    testing::ProgramRun run = Program({"stack", "--append", "--dates", pattern, "--out", grown,
                                       dir / names[4], dir / names[3], dir / names[5]});
    EXPECT_EQ(run.status, 0) << run.err;
    // Two dates and three more make five. The files were given as days 5, 4, 6, so the order on
    // the command line must not decide the order in the cube; values and name were not given
    // either and have to come from the cube.
    EXPECT_EQ(run.err, "3 images added to " + grown + ", which now holds 5 dates\n");
    // Day 2 belongs between dates the cube already has. This time values and name are given, and
    // are accepted because they agree with the cube's.
    run = Program({"stack", "--append", "--dates", pattern, "--values", values, "--name", "rain", "--out",
                   grown, dir / names[1]});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "1 image added to " + grown + ", which now holds 6 dates\n");

    // The two cubes were made along different paths, so equal output for a point means equal dates
    // in equal order with equal values.
    for (const char* point : {"30.1,4.9", "31.5,3.9", "31.8,3.7"}) {
      const testing::ProgramRun a = Program({"series", "--at", point, grown});
      EXPECT_EQ(a.status, 0) << a.err;
      EXPECT_EQ(a.out, Program({"series", "--at", point, whole}).out) << point;
    }
    std::string expected =
        "{\"cube\": " + Quoted(grown) + ", \"grid_mapping\": \"latitude_longitude\", \"images\": [";
    // The program's own conversions of the single images serve as the reference: the physical one
    // for the values, the standard one for the .hdr and .prj files that tell the place.
    for (std::size_t d = 0; d < names.size(); ++d) {
      const std::string physical = dir / ("phys" + std::to_string(d) + ".bil"),
                        standard = dir / ("std" + std::to_string(d) + ".bil");
      ASSERT_EQ(Program({"convert", "--values", "physical", dir / names[d], physical}).status, 0);
      ASSERT_EQ(Program({"convert", dir / names[d], standard}).status, 0);
      // The single zero in front holds for days up to 9; with more images than that the day would
      // need proper padding. A daily image starts and ends on the same day.
      const std::string day = "2024-01-0" + std::to_string(d + 1);
      expected += std::string(d == 0 ? "" : ", ") + "{\"physical_bil\": " + Quoted(physical) +
                  ", \"hdr\": " + Quoted(dir / ("std" + std::to_string(d) + ".hdr")) +
                  ", \"prj\": " + Quoted(dir / ("std" + std::to_string(d) + ".prj")) +
                  ", \"start\": " + Quoted(day) + ", \"end\": " + Quoted(day) + "}";
    }
    testing::WriteFileText(dir / "expected.json", expected + "], \"variable\": \"rain\"}");
    const testing::ProgramRun read =
        testing::RunProgram("/usr/bin/python3", {QUORVEL_CUBE_READER, dir / "expected.json"});
    EXPECT_EQ(read.status, 0) << read.out << read.err;
    // The history: the stack and both appends, a line each.
    const std::string history = *NetcdfFile::OpenRead(grown).Text(NetcdfFile::kGlobal, "history");
    // Two line ends separate three entries, and none follows the last.
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 2) << history;
    EXPECT_NE(history.find("quorvel-cli stack --append --dates"), std::string::npos) << history;
  }
}

// What cannot be added is refused, naming the image or the cube and what differs, and the cube stays as it
// was, with nothing beside it.
TEST(StackTest, WhatCannotBeAddedLeavesTheCubeAsItWas) {
  TempDir dir;
  const TestImage grid = TestImage::Geographic(6, 8, 5, 30, 0.25L);
  grid.WriteTo(dir / "rfe20240101.img");
  grid.WriteTo(dir / "rfe20240102.img");
  // Given a day the cube lacks, so that it is the grid that stands in the way and not the period.
  TestImage wider = TestImage::Geographic(6, 9, 5, 30, 0.25L);
  wider.WriteTo(dir / "rfe20240103.img");
  const std::string pattern = "rfe{yyyy}{mm}{dd}.img";
  ASSERT_EQ(Program({"stack", "--dates", pattern, "--name", "rain", "--out", dir / "cube.nc",
                     dir / "rfe20240101.img"})
                .status,
            0);
  testing::WriteCubeWithoutRecord(dir / "old.nc");
  const std::string c = dir / "cube.nc";
  // Each message is the complete standard error. Trouble with a single image names the image and
  // adds that the cube was left as it was; a clash with the cube as a whole is told in one line
  // about the cube.
  const struct {
    const char* what;
    std::vector<std::string> args;  // after stack --append --dates PATTERN
    std::string message;
  } cases[] = {
      {"a period the cube has",
       {"--out", c, dir / "rfe20240101.img"},
       "quorvel-cli: " + dir / "rfe20240101.img: the same period as rfe20240101.img of the cube " + c +
           ": day 2024-01-01\nquorvel-cli: the cube was left as it was\n"},
      {"another grid",
       {"--out", c, dir / "rfe20240103.img"},
       "quorvel-cli: " + dir / "rfe20240103.img: another grid than the cube " + c +
           ": size 6 x 9 pixels against 6 x 8\nquorvel-cli: the cube was left as it was\n"},
      {"other values",
       {"--values", "physical", "--out", c, dir / "rfe20240102.img"},
       "quorvel-cli: " + c + " has values stored, not physical\n"},
      {"another name",
       {"--name", "ndvi", "--out", c, dir / "rfe20240102.img"},
       "quorvel-cli: " + c + " has the variable rain, not ndvi\n"},
      {"other units",
       {"--units", "mm", "--out", c, dir / "rfe20240102.img"},
       "quorvel-cli: " + c + " has the units 1, not mm\n"},
      {"a cube without the record of its images",
       {"--out", dir / "old.nc", dir / "rfe20240102.img"},
       "quorvel-cli: " + dir / "old.nc" +
           " keeps no record of its images' grid and kind (an earlier Quorvel wrote it): stack its images "
           "anew\n"},
      {"no cube",
       {"--out", dir / "none.nc", dir / "rfe20240102.img"},
       "quorvel-cli: Cannot open " + dir / "none.nc as NetCDF: No such file or directory\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The whole folder is compared and not just the cube, so a temporary file beside it, or a
    // none.nc created by the last case, would fail the test as well.
    const auto before = Contents(dir.path());
    std::vector<std::string> args = {"stack", "--append", "--dates", pattern};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const testing::ProgramRun run = Program(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, k.message);
    EXPECT_TRUE(Contents(dir.path()) == before) << "the folder changed";
  }
}

// Names that CF does not take, or that are the cube's own, are refused.
TEST(StackTest, NamesThatCannotNameTheVariableAreRefused) {
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--name", "2ndvi"},
            "--name takes a letter, then letters, digits and _, and none of the cube's own names "
            "(time, x, y, nv, time_bnds, crs, image), not 2ndvi"},
           {{"--name", "time"},
            "--name takes a letter, then letters, digits and _, and none of the cube's own names "
            "(time, x, y, nv, time_bnds, crs, image), not time"},
           {{"--name", "nd-vi"},
            "--name takes a letter, then letters, digits and _, and none of the cube's own names "
            "(time, x, y, nv, time_bnds, crs, image), not nd-vi"},
           {{"--standard-name", "Rain Fall"},
            "--standard-name takes a CF standard name (lower-case letters, digits and _), not Rain Fall"},
       }) {
    // The image x.img is never written, so status 2 and this message have to come from the options
    // themselves, before any image is needed.
    std::vector<std::string> all = {"stack", "--dates", "x{yyyy}{mm}.img", "--out", "c.nc"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("x.img");
    const testing::ProgramRun run = Program(all);
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.err, "quorvel-cli: " + message + "\nTry 'quorvel-cli --help'\n");
  }
}

// Damaged images fail the stack unless --skip-damaged leaves them out: each named with its reason, in the
// summary and in the cube's history; the good ones make the cube, to which more can be added the same way.
TEST(StackTest, SkipDamagedLeavesOutEachDamagedImageAndSaysWhy) {
  TempDir dir;
  fs::create_directories(dir / "in");
  const TestImage grid = TestImage::Geographic(6, 8, 5, 30, 0.25L);
  grid.WriteTo(dir / "in/rfe20240101.img");
  grid.WriteTo(dir / "in/rfe20240103.img");
  TestImage cut = grid;
  // A complete header of 512 bytes and then 20 of the 6 x 8 = 48 pixel bytes. The header alone
  // reads well, so the damage shows only when the pixels are read.
  cut.file_size = 512 + 20;
  cut.WriteTo(dir / "in/rfe20240102.img");
  // One byte short of a header, which makes this image fail at an earlier stage than the cut one.
  // The two together cover both places where damage is found.
  testing::Hostile("header-511-bytes").WriteTo(dir / "in/rfe20240104.img");
  const std::string cut_reason = "the file ends after 20 of its 48 pixel bytes";
  const std::string short_reason = "not a valid image: the file has 511 bytes, a header needs 512";
  const std::string pattern = "rfe{yyyy}{mm}{dd}.img";

  const testing::ProgramRun strict =
      Program({"stack", "--dates", pattern, "--out", dir / "c.nc", dir / "in"});
  EXPECT_EQ(strict.status, 1);
  // Without it, the image without a header fails the walk, and the summary counts it.
  EXPECT_EQ(strict.err, "quorvel-cli: " + dir / "in/rfe20240104.img: " + short_reason +
                            "\nquorvel-cli: no cube written: 1 image is not valid\n");
  // The cut image is named one by one with a good one, without the headerless file, to reach the
  // failure that comes with reading pixels. Here the summary has no count of invalid images.
  const testing::ProgramRun strict_cut = Program({"stack", "--dates", pattern, "--out", dir / "c.nc",
                                                  dir / "in/rfe20240101.img", dir / "in/rfe20240102.img"});
  EXPECT_EQ(strict_cut.status, 1);
  EXPECT_EQ(strict_cut.err,
            "quorvel-cli: " + dir / "in/rfe20240102.img: " + cut_reason + "\nquorvel-cli: no cube written\n");
  // Neither failed run may leave a cube, not even one holding the good date.
  EXPECT_FALSE(fs::exists(dir / "c.nc"));

  const testing::ProgramRun skipped =
      Program({"stack", "--skip-damaged", "--dates", pattern, "--out", dir / "c.nc", dir / "in"});
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  // The headerless image comes first although its day is the later one, because headers are looked
  // at before pixels. The summary and the history keep the same order. Four images less two
  // damaged ones leave the 2 that are stacked.
  EXPECT_EQ(skipped.err, "quorvel-cli: " + dir / "in/rfe20240104.img: left out as damaged: " + short_reason +
                             "\n" + "quorvel-cli: " + dir / "in/rfe20240102.img: left out as damaged: " +
                             cut_reason + "\n2 images stacked into " + dir / "c.nc; left out as damaged: " +
                             dir / "in/rfe20240104.img, " + dir / "in/rfe20240102.img\n");
  const std::string history = *NetcdfFile::OpenRead(dir / "c.nc").Text(NetcdfFile::kGlobal, "history");
  // The history must carry the reasons too, as the messages on standard error are gone once the
  // run is over.
  EXPECT_TRUE(history.ends_with(" (left out as damaged: " + dir / "in/rfe20240104.img: " + short_reason +
                                "; " + dir / "in/rfe20240102.img: " + cut_reason + ")"))
      << history;
  // The same point read straight from the two good images is the measure for the cube: leaving
  // images out must not shift or alter the dates that stay.
  EXPECT_EQ(Program({"series", "--at", "30.1,4.9", dir / "c.nc"}).out,
            Program({"series", "--at", "30.1,4.9", "--dates", pattern, dir / "in/rfe20240101.img",
                     dir / "in/rfe20240103.img"})
                .out);

  cut.WriteTo(dir / "rfe20240105.img");
  grid.WriteTo(dir / "rfe20240106.img");
  const testing::ProgramRun added =
      Program({"stack", "--append", "--skip-damaged", "--dates", pattern, "--out", dir / "c.nc",
               dir / "rfe20240105.img", dir / "rfe20240106.img"});
  // Leaving out one of the two new images still counts as success. The cube had 2 dates, and the
  // one good image makes 3.
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.err,
            "quorvel-cli: " + dir / "rfe20240105.img: left out as damaged: " + cut_reason + "\n" +
                "1 image added to " +
                dir / "c.nc, which now holds 3 dates; left out as damaged: " + dir / "rfe20240105.img\n");
}

// A file of the climatology's temporary name, as soon as it has bytes.
bool TemporaryOf(const std::string& folder, const std::string& name) {
  // A temporary file is known by a dot, the final name, another dot and something more. The
  // finished file itself does not match, as it has no leading dot.
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::error_code error;
    if (entry.path().filename().string().starts_with("." + name + ".") &&
        fs::file_size(entry.path(), error) > 0)
      return true;
  }
  return false;
}

// Sends the signal once the temporary file of `name` appears; true when it was sent.
std::function<void(int)> InterruptAtTemporary(const std::string& folder, const std::string& name,
                                              int signal_number, bool& sent) {
  // The folder and the flag are held by reference, so both must outlive the returned function; the
  // name and the signal number are copied. The caller reads the flag after the run.
  return [&folder, name, signal_number, &sent](int pid) {
    // The number of looks is limited so that a run which never makes the file cannot hold the test
    // for ever. The flag then stays false, and the caller's assertion reports it.
    for (int i = 0; i < 200000 && !sent; ++i) {
      if (TemporaryOf(folder, name)) {
        ::kill(pid, signal_number);
        sent = true;
      }
    }
  };
}

// Interruptions while a climatology and an append are written: the program ends by the signal and leaves the
// folder as it was, the earlier climatology and the cube included, byte for byte. Anomalies as GeoTIFFs with
// their pictures, interrupted while the second date's GeoTIFF is written: the first date's GeoTIFF and
// picture stay, whole and printed, and nothing of the second is left.
TEST(ClimatologyProgramTest, AnInterruptedClimatologyAppendOrAnomalyLeavesNothingBehind) {
  TempDir dir;
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "more");
  // 16 MiB of pixels each that the file system need not store.
  const auto big = [](const std::string& path) {
    TestImage image = TestImage::Geographic(4096, 4096, 60, 0, 0.001L);
    // No pixels are supplied; the size set afterwards, 512 + 4096 * 4096 = 16,777,728 bytes, makes
    // the file complete, and the added part reads as zeros. Images this large keep the program
    // writing long enough to be caught at it.
    image.pixels = std::vector<std::uint8_t>{};
    image.WriteTo(path);
    fs::resize_file(path, 512 + std::uintmax_t{4096} * 4096);
  };
  big(dir / "in/p2024001.img");
  big(dir / "in/p2025001.img");
  // Nineteen further days, 2 to 20, padded to three digits as {ddd} wants: p2025002 up to
  // p2025020. All come after the cube's last date.
  for (int d = 2; d <= 20; ++d)
    big(dir / ("more/p2025" + std::string(d < 10 ? "00" : "0") + std::to_string(d) + ".img"));
  ASSERT_EQ(Program({"stack", "--dates", "p{yyyy}{ddd}.img", "--out", dir / "cube.nc", dir / "in"}).status,
            0);
  // Not a climatology at all, just text that is easy to recognise: an interrupted run must not
  // have replaced or emptied what stood at the output's name.
  testing::WriteFileText(dir / "clim.nc", "an earlier climatology");
  // Taken once for all four interrupted runs. Each of them must restore this state, which is also
  // what the next one starts from.
  const auto before = Contents(dir.path());
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    for (const bool append : {false, true}) {
      SCOPED_TRACE(append ? "append" : "climatology");
      // A fresh flag for each run; one still true from the run before would keep the signal from
      // being sent.
      bool sent = false;
      const std::string name = append ? "cube.nc" : "clim.nc";
      const testing::ProgramRun run = testing::RunProgram(
          QUORVEL_CLI_PATH,
          append ? std::vector<std::string>{"stack", "--append", "--dates", "p{yyyy}{ddd}.img", "--out",
                                            dir / "cube.nc", dir / "more"}
                 : std::vector<std::string>{"climatology", dir / "cube.nc", "--out", dir / "clim.nc"},
          {}, InterruptAtTemporary(dir.path(), name, signal_number, sent));
      // Checked first, since a run that finished undisturbed would have changed the folder and its
      // other results would say nothing about interruptions.
      ASSERT_TRUE(sent) << "the run ended before it could be interrupted";
      // The usual way of reporting an end by a signal: 130 for SIGINT, which is 2, and 143 for
      // SIGTERM, which is 15.
      EXPECT_EQ(run.status, 128 + signal_number) << run.err;
      EXPECT_TRUE(Contents(dir.path()) == before) << "the folder changed";
    }
  }

  // Made only now because a new file in the folder would upset the comparisons with the earlier
  // state above.
  ASSERT_EQ(Program({"climatology", dir / "cube.nc", "--out", dir / "normal.nc"}).status, 0);
  // The cube was stacked without --name, so its variable is called value and the files are named
  // after that.
  const std::string out = dir / "anomalies", first = out + "/value_difference_2024-01-01";
  bool sent = false;
  // The second date's GeoTIFF under way: the first date's picture is written before it starts. Waited for by
  // the clock, since a build under ThreadSanitizer takes many seconds to get there.
  const auto interrupt = [&](int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (!sent && std::chrono::steady_clock::now() < deadline) {
      // The output folder does not exist until the program makes it, and listing a folder that is
      // not there throws, so its existence is checked first.
      if (fs::exists(out) && TemporaryOf(out, "value_difference_2025-01-01.tif")) {
        ::kill(pid, SIGTERM);
        sent = true;
      }
    }
  };
  const testing::ProgramRun run =
      testing::RunProgram(QUORVEL_CLI_PATH,
                          {"anomaly", dir / "cube.nc", "--climatology", dir / "normal.nc", "--kind",
                           "difference", "--format", "gtiff", "--out-dir", out, "--preview"},
                          {}, interrupt);
  // Also fails when the four minutes ran out without the second date's temporary file being seen.
  ASSERT_TRUE(sent) << "the run ended before it could be interrupted";
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
  // What was printed must match what is on disk: the first date's two files, and no line for the
  // GeoTIFF that was under way.
  EXPECT_EQ(run.out, first + ".tif\n" + first + ".png\n");
  const auto left = Contents(out);
  // Hidden files count here as well, so a temporary file left from the second date would make it
  // three.
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(left.count("value_difference_2024-01-01.tif") && left.count("value_difference_2024-01-01.png"));
  // Reading the picture back shows that it was finished, which its presence under the final name
  // alone would not.
  const testing::PngPicture picture = testing::ReadPng(first + ".png");
  EXPECT_GT(picture.width, 0);
  EXPECT_GT(picture.height, 0);
}

}  // namespace
}  // namespace quorvel
