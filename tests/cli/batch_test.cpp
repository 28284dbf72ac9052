// quorvel-cli converting many images: folders walked and mirrored, several images at a time with the output
// in the order of the inputs, a stopped run resumed, the report read back, and the messages of the batch.
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/image_walk.h"
#include "cli/quorvel_cli.h"
#include "cli/report.h"
#include "cli/text.h"
#include "tests/support/environment_variable.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/locales.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::ReadFileBytes;
using testing::ReadFileText;
using testing::TempDir;
using testing::TestImage;
using testing::WriteFileText;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Exit status and both output streams of one finished run. The tests compare the streams as whole
// strings, so an extra or missing line fails them as surely as a wrong one.
struct ProgramResult {
  int status;
  std::string out, err;
};

// Runs the built program at QUORVEL_CLI_PATH and waits for its result. The arguments start with
// the subcommand, "convert" or "info"; the program's own path is passed apart from them.
ProgramResult Program(const std::vector<std::string>& args) {
  const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, args);
  return {run.status, run.out, run.err};
}

// The relative names of the files under a folder, sorted.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator throws when the folder does not exist, so a run that made no output folder ends
  // the test here instead of giving an empty list.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders are left out, so an empty folder in the output tree goes unnoticed by the tests that
    // compare this list.
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  // Directory iteration has no defined order; without the sort the comparisons with fixed lists
  // would depend on the file system.
  std::sort(names.begin(), names.end());
  return names;
}

// RFC 4180: fields separated by commas, records by CR LF, a quoted field may hold commas, CR, LF and doubled
// quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  // Two flags, because a field stays "quoted" after its closing quote: in_quotes says whether the
  // parser is inside the quotes now, quoted whether this field began with one. In "a"b the b
  // arrives with in_quotes false but quoted true, and is reported as malformed.
  bool quoted = false, in_quotes = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_quotes) {
      // This pair must be tested before the single quote below, or a doubled quote would close the
      // field. The archive's title January, "first" is written as "January, ""first""": each pair
      // adds one quote, and of the three quotes at the end the first two add a quote and the third
      // closes the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        in_quotes = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty() && !quoted) {
      // A quote opens a field only at its very start; one met after other characters, as in ab"c,
      // falls to the last branch and fails the test.
      in_quotes = quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before the next field is
      // built in it. The same holds for field and record at the end of a record.
      field.clear();
      quoted = false;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      record.push_back(std::move(field));
      records.push_back(std::move(record));
      field.clear();
      record.clear();
      quoted = false;
      // Steps over the LF of the pair. A CR or LF on its own outside quotes does not get here and
      // is reported as malformed below.
      ++i;
    } else {
      // The failure is recorded without stopping: the byte is still added to the field, so the
      // caller's own checks also run and show what was read.
      if (quoted || c == '"' || c == '\r' || c == '\n') ADD_FAILURE() << "not RFC 4180 at byte " << i;
      field += c;
    }
  }
  // CR LF empties both, so anything left over means an unfinished record: for a,b without CR LF,
  // record holds a and field holds b. An empty text passes and gives no records.
  EXPECT_TRUE(field.empty() && record.empty()) << "the last record does not end in CR LF";
  return records;
}

// The CSV report as one map per record, by column name.
std::vector<std::map<std::string, std::string>> CsvRecords(const std::string& text) {
  const auto rows = ParseCsv(text);
  std::vector<std::map<std::string, std::string>> records;
  if (rows.empty()) return records;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    // A record of the wrong length fails the test, but the loop below stops at the shorter of the
    // two rows, so nothing is read out of range.
    EXPECT_EQ(rows[r].size(), rows[0].size()) << "record " << r;
    std::map<std::string, std::string> record;
    // The first row supplies the keys. If two columns had one name the later value would win and
    // the map would be smaller than the row.
    for (std::size_t i = 0; i < rows[0].size() && i < rows[r].size(); ++i) record[rows[0][i]] = rows[r][i];
    records.push_back(record);
  }
  return records;
}

// "name.ext" as "name.bil".
std::string ReplaceExtensionForTest(const std::string& name) {
  // Cuts at the last dot, whatever the case of the extension: kind7.IMG gives kind7.bil. A name
  // without a dot keeps its whole text, since rfind then returns npos, and gets .bil added.
  return name.substr(0, name.rfind('.')) + ".bil";
}

// An archive of dated folders: two images of one name in different folders, a note that is no image beside
// one of them (its name would give the same output), an image whose name has ":" and "\", and a folder deeper
// down.
struct Archive {
  // Must stay declared before root: members are initialised in the order of their declaration, and
  // root's initialiser uses dir.
  TempDir dir;
  std::string root = dir / "archive";

  // Builds the whole tree before a test runs the program. The tests rely on these exact sizes,
  // kinds and names in their expected formulas, file lists and report fields, so a change here has
  // to be carried into them.
  Archive() {
    fs::create_directories(root + "/2024-01/deeper");
    fs::create_directories(root + "/2024-02");
    // The arguments are rows, columns, latitude and longitude of the first pixel, and the step in
    // degrees: 2 x 3 pixels from 10 north, 20 east. The title holds a comma and quotes so that the
    // CSV report has to quote it.
    TestImage a = TestImage::Geographic(2, 3, 10, 20, 1);
    a.title = "January, \"first\"";
    a.WriteTo(root + "/2024-01/ndvi.img");
    WriteFileText(root + "/2024-01/ndvi.doc", "notes on the January image");
    TestImage b = TestImage::Geographic(3, 2, 11, 21, 0.5L);
    // Kind 0 has another calibration than the other images here: its formula is * 1 and + 0
    // instead of * 0.00390625 and + -0.3203125, which tells the two ndvi images apart in the
    // output.
    b.kind = 0;
    b.WriteTo(root + "/2024-02/ndvi.img");
    TestImage::Geographic(1, 1, 12, 22, 1).WriteTo(root + "/2024-01/deeper/scene_10:30\\x.img");
    TestImage::Geographic(2, 2, 13, 23, 1).WriteTo(root + "/top.img");
  }
};

// Runs the archive through four conversions: the whole tree into a new folder, a subtree into a
// folder within itself, that same run again, and the top folder without --recursive.
TEST(BatchTest, AWalkedTreeIsMirroredAndANonImageIsSkipped) {
  Archive archive;
  const std::string out = archive.dir / "out/new";  // made when missing
  const ProgramResult run =
      Program({"convert", "--legacy", "--recursive", "--out-dir=" + out, "--jobs", "3", archive.root});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string& root = archive.root;
  // The lines come in the sorted order of the paths, although three jobs share the four images.
  // The formula names the raster without its folder, so ndvi.bil appears twice and only the input
  // path in front tells which is meant.
  EXPECT_EQ(run.out,
            root + "/2024-01/deeper/scene_10:30\\x.img: ([scene_10:30\\x.bil] * 0.00390625) + -0.3203125\n" +
                root + "/2024-01/ndvi.img: ([ndvi.bil] * 0.00390625) + -0.3203125\n" + root +
                "/2024-02/ndvi.img: ([ndvi.bil] * 1) + 0\n" + root +
                "/top.img: ([top.bil] * 0.00390625) + -0.3203125\n");
  // The skipped note is named on standard error and counted, but it does not make the run fail:
  // the status above is 0.
  EXPECT_EQ(run.err, "quorvel-cli: " + root + "/2024-01/ndvi.doc: skipped: not a Windisp image\n" +
                         "4 converted, 0 failed, 1 skipped\n");
  // The legacy form gives two files per image, .bil and .hdr. Mirroring the folders is what keeps
  // the two ndvi outputs from overwriting each other.
  EXPECT_EQ(FilesUnder(out),
            (std::vector<std::string>{
                "2024-01/deeper/scene_10:30\\x.bil", "2024-01/deeper/scene_10:30\\x.hdr", "2024-01/ndvi.bil",
                "2024-01/ndvi.hdr", "2024-02/ndvi.bil", "2024-02/ndvi.hdr", "top.bil", "top.hdr"}));
  EXPECT_EQ(ReadFileBytes(out + "/2024-01/ndvi.bil").size(), 6u);
  EXPECT_EQ(ReadFileBytes(out + "/2024-02/ndvi.bil").size(), 6u);
  // Both rasters have 6 bytes, 2 x 3 and 3 x 2, so their sizes cannot show a mix-up. The row count
  // in the header does: 3 belongs to the February image.
  EXPECT_TRUE(ReadFileText(out + "/2024-02/ndvi.hdr").find("NROWS         3\r\n") != std::string::npos);

  // Without --recursive only the folder's own files; the output folder inside the walked one is not walked.
  const ProgramResult flat =
      Program({"convert", "--legacy", "--recursive", "--out-dir", root + "/2024-01/out", root + "/2024-01"});
  EXPECT_EQ(flat.status, 0) << flat.err;
  // Mirrored names are relative to the folder given as input, here 2024-01, so the files start at
  // deeper/ and not at 2024-01/deeper/.
  EXPECT_EQ(FilesUnder(root + "/2024-01/out"),
            (std::vector<std::string>{"deeper/scene_10:30\\x.bil", "deeper/scene_10:30\\x.hdr", "ndvi.bil",
                                      "ndvi.hdr"}));
  // The same command a second time, because only now does out/ hold files from before the run. If
  // it were walked, its .bil and .hdr files would be named on standard error as skipped.
  const ProgramResult again =
      Program({"convert", "--legacy", "--recursive", "--out-dir", root + "/2024-01/out", root + "/2024-01"});
  EXPECT_EQ(again.err.find("/out/"), std::string::npos) << again.err;
  const ProgramResult top = Program({"convert", "--legacy", "--out-dir", archive.dir / "flat", root});
  EXPECT_EQ(top.status, 0) << top.err;
  EXPECT_EQ(FilesUnder(archive.dir / "flat"), (std::vector<std::string>{"top.bil", "top.hdr"}));
}

// Many images at a time print exactly what one at a time prints, in the order of the inputs.
TEST(BatchTest, JobsKeepTheOrderOfTheInputs) {
  TempDir dir;
  std::vector<std::string> args = {"convert", "--out-dir", dir / "out"};
  // The images shrink from 40 rows to 17, so with several jobs a later, smaller image can be
  // finished before an earlier one, and output printed on completion would come out of order.
  for (int i = 0; i < 24; ++i) {
    TestImage image = TestImage::Geographic(static_cast<std::int16_t>(40 - i), 50, 10, 20, 0.1L);
    image.kind = i % 2 ? 1 : 6;
    const std::string name = dir / ("img" + std::to_string(i) + ".img");
    image.WriteTo(name);
    args.push_back(name);
    // True for i = 3, 10 and 17: three names that are never written, spread among the images, so
    // that error messages have to keep their place too. They are the 3 failures counted below.
    if (i % 7 == 3) args.push_back(dir / ("missing" + std::to_string(i) + ".img"));
  }
  std::vector<std::string> one = args, many = args;
  // The option goes right after "convert", at index 1. Both runs write to the same output folder,
  // and the second converts everything again because --skip-existing is not given.
  one.insert(one.begin() + 1, {"--jobs", "1"});
  many.insert(many.begin() + 1, "--jobs=8");
  const ProgramResult serial = Program(one);
  const ProgramResult parallel = Program(many);
  EXPECT_EQ(serial.status, 1);
  EXPECT_EQ(parallel.status, 1);
  EXPECT_EQ(parallel.out, serial.out);
  EXPECT_EQ(parallel.err, serial.err);
  // Equal outputs would also be equal if both were empty; this and the next check make sure that
  // the serial run did its work up to the last image.
  EXPECT_NE(serial.out.find("img23.img: ([img23.bil]"), std::string::npos);
  EXPECT_TRUE(serial.err.ends_with("24 converted, 3 failed, 0 skipped\n")) << serial.err;
}

// A walked folder tells its images from earlier outputs (skipped by their names, whatever their bytes), from
// other files (skipped) and from damaged images (named .img, in any case: they fail, with the reason).
TEST(BatchTest, AWalkedFolderTellsImagesOutputsOtherFilesAndDamagedImagesApart) {
  TempDir dir;
  const std::string in = dir / "in";
  fs::create_directories(in);
  // Writes one variation of a good image of 60 x 80 = 4800 pixel bytes. The change is applied
  // before the file is written, so it can spoil the header as well as the length of the file.
  const auto image = [&](const std::string& name, const std::function<void(TestImage&)>& change) {
    TestImage i = TestImage::Geographic(60, 80, 10, 20, 0.1L);
    change(i);
    i.WriteTo(in + "/" + name);
  };
  const std::vector<std::uint8_t> zeros(512 + 4800, 0);  // a raster of sea: reads as a valid 0 x 0 image
  image("ndvi_sea.img", [](TestImage&) {});
  // Lies beside ndvi_sea.img under the same stem: if it were taken for an image, both would want
  // the output name ndvi_sea.bil.
  testing::WriteFileBytes(in + "/ndvi_sea.bil", zeros);
  for (const char* name : {"old.hdr", "old.prj", "old.tif", "old.TIFF", "old.png", "old.Bil", "cube.nc"})
    testing::WriteFileBytes(in + "/" + name, zeros);
  image("short.img", [](TestImage& i) { i.file_size = 300; });
  image("kind7.IMG", [](TestImage& i) { i.kind = 7; });
  image("code12.img", [](TestImage& i) { i.projection_code = 12; });
  image("sea.img", [](TestImage& i) { i.rows = 0; });
  // The header is whole and 1000 of the 4800 pixel bytes are there, so this image fails at its
  // pixels, whereas short.img with 300 bytes fails at its header.
  image("cut.img", [](TestImage& i) { i.file_size = 512 + 1000; });
  // The same content as kind7.IMG under another extension. The damaged image is failed for its
  // .img name and skipped without it, while image.dat below is converted because its content is a
  // valid image.
  image("kind7.dat", [](TestImage& i) { i.kind = 7; });
  image("image.dat", [](TestImage&) {});
  WriteFileText(in + "/notes.txt", "notes on the archive");
  WriteFileText(in + "/report.json", "[]");  // the run's own report, from an earlier run

  // One row per file in the order of the report, which sorts by byte value, capitals first:
  // kind7.IMG before kind7.dat, old.Bil before old.hdr. The 18 rows are the 2 converted, 5 failed
  // and 11 skipped of the summary line.
  const struct {
    const char* file;
    const char* status;
    std::string error;
  } expected[] = {
      {"code12.img", "failed", "not a valid image: unknown projection code 12"},
      {"cube.nc", "skipped", "a file Quorvel writes (.nc)"},
      {"cut.img", "failed", "Read beyond end of file: the file ends after 1000 of its 4800 pixel bytes"},
      {"image.dat", "converted", ""},
      {"kind7.IMG", "failed", "not a valid image: unknown image kind 7"},
      {"kind7.dat", "skipped", "not a Windisp image"},
      {"ndvi_sea.bil", "skipped", "a file Quorvel writes (.bil)"},
      {"ndvi_sea.img", "converted", ""},
      {"notes.txt", "skipped", "not a Windisp image"},
      {"old.Bil", "skipped", "a file Quorvel writes (.bil)"},
      {"old.TIFF", "skipped", "a file Quorvel writes (.tiff)"},
      {"old.hdr", "skipped", "a file Quorvel writes (.hdr)"},
      {"old.png", "skipped", "a file Quorvel writes (.png)"},
      {"old.prj", "skipped", "a file Quorvel writes (.prj)"},
      {"old.tif", "skipped", "a file Quorvel writes (.tif)"},
      {"report.json", "skipped", "the run's report"},
      {"sea.img", "failed", "not a valid image: 0 rows or columns"},
      {"short.img", "failed", "not a valid image: the file has 300 bytes, a header needs 512"},
  };
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy form" : "standard form");
    // The report lies in the folder being converted, so the run meets its own report file as an
    // input and has to pass over it. In the second round that file is the report of the first.
    std::vector<std::string> args = {"convert",   "--report",  in + "/report.json",
                                     "--out-dir", dir / "out", in};
    if (legacy) args.insert(args.begin() + 1, "--legacy");
    const ProgramResult run = Program(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.ends_with("2 converted, 5 failed, 11 skipped\n")) << run.err;
    const Json report = Json::parse(ReadFileText(in + "/report.json"));
    // ASSERT and not EXPECT: the loop indexes the report by the rows of the table, and indexing a
    // constant JSON array past its end is undefined.
    ASSERT_EQ(report.size(), std::size(expected)) << report.dump(1);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      const Json& record = report[i];
      EXPECT_EQ(record["input"], in + "/" + expected[i].file);
      EXPECT_EQ(record["status"], expected[i].status) << expected[i].file;
      // A record without an error holds null, and get<std::string>() on null throws, so null is
      // turned into the empty text that the table uses.
      EXPECT_EQ(record["error"].is_null() ? "" : record["error"].get<std::string>(), expected[i].error)
          << expected[i].file;
      if (record["status"] != "converted") {
        EXPECT_TRUE(record["outputs"].empty()) << expected[i].file;
      }
      // The legacy form keeps what it wrote of an image cut short, as it always has.
      if (record["status"] == "failed" && (!legacy || std::string(expected[i].file) != "cut.img")) {
        EXPECT_FALSE(fs::exists(dir / "out/" + ReplaceExtensionForTest(expected[i].file)))
            << expected[i].file;
      }
    }
    // The sea's raster took no image's place: the image's own raster is there, whole.
    EXPECT_EQ(ReadFileBytes(dir / "out/ndvi_sea.bil").size(), 4800u);
    // The second form starts with no output folder, so its checks for missing files speak of its
    // own run and not of what the first form wrote.
    fs::remove_all(dir / "out");
  }
}

// --skip-existing keeps only the outputs of this run's form and options, whole: outputs of the other BIL
// form, of other values or of another compression are converted again, and so is a set with a file missing,
// changed or cut short.
TEST(BatchTest, SkipExistingKeepsOnlyTheOutputsOfThisRunsFormAndOptions) {
  using Args = std::vector<std::string>;
  const Args standard = {}, legacy = {"--legacy"}, physical = {"--values", "physical"},
             tiff = {"--format", "gtiff"}, tiff_zstd = {"--format", "gtiff", "--compress", "zstd"},
             tiff_physical = {"--format", "gtiff", "--values", "physical"};
  const auto remove = [](const std::string& file) {
    // The returned function runs long after remove has returned, so it must hold file by value; a
    // reference would dangle.
    return [file](const std::string& out) { fs::remove(out + file); };
  };
  const auto no_change = [](const std::string&) {};
  const struct {
    const char* what;
    Args earlier, now;
    // Edits the output folder between the two runs. The size cases cut the raster to 59 * 80 =
    // 4720 bytes, one row short of 4800, or to 60 * 80 = 4800, which would be whole for stored
    // bytes but is too little for physical values.
    std::function<void(const std::string& out)> change;
    bool skipped;
    // Rows that leave this out get 3, latitude/longitude. The last two rows set 0, an image
    // without a coordinate system, for which a .prj file must be absent for the set to count as
    // complete.
    int projection_code = 3;
  } cases[] = {
      {"standard, then standard", standard, standard, no_change, true},
      {"legacy, then standard", legacy, standard, no_change, false},
      {"standard, then legacy", standard, legacy, no_change, false},
      {"legacy, then legacy", legacy, legacy, no_change, true},
      {"stored bytes, then physical values", standard, physical, no_change, false},
      {"physical values, then stored bytes", physical, standard, no_change, false},
      {"physical values, then physical values", physical, physical, no_change, true},
      {"a GeoTIFF, then the same", tiff, tiff, no_change, true},
      {"a GeoTIFF of deflate, then zstd", tiff, tiff_zstd, no_change, false},
      {"a GeoTIFF of bytes, then of physical values", tiff, tiff_physical, no_change, false},
      {"a GeoTIFF of physical values, then the same", tiff_physical, tiff_physical, no_change, true},
      {"standard, its .prj deleted", standard, standard, remove("/a.prj"), false},
      {"legacy, its .hdr deleted", legacy, legacy, remove("/a.hdr"), false},
      {"standard, its .hdr changed", standard, standard,
       [](const std::string& out) {
         std::string text = ReadFileText(out + "/a.hdr");
         // Replaces the last byte without changing the length, so a check of the header's size
         // alone would not notice; the contents have to be compared.
         text.back() = ' ';
         WriteFileText(out + "/a.hdr", text);
       },
       false},
      {"standard, its raster cut short", standard, standard,
       [](const std::string& out) { fs::resize_file(out + "/a.bil", 59 * 80); }, false},
      {"physical values, the raster of stored bytes' size", physical, physical,
       [](const std::string& out) { fs::resize_file(out + "/a.bil", 60 * 80); }, false},
      {"no coordinate system, then the same", standard, standard, no_change, true, 0},
      {"no coordinate system, a .prj planted", standard, standard,
       [](const std::string& out) { WriteFileText(out + "/a.prj", "GEOGCS[]"); }, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that no case can find outputs left by an earlier one.
    TempDir dir;
    TestImage image = TestImage::Geographic(60, 80, 10, 20, 0.1L);
    image.projection_code = static_cast<std::uint8_t>(c.projection_code);
    image.WriteTo(dir / "a.img");
    // Makes the command for both runs, differing only in the form's options and the skip flag. The
    // first run goes without the flag, so it converts whatever it finds.
    const auto run = [&](const Args& form, bool skip) {
      Args args = {"convert", "--out-dir", dir / "out"};
      args.insert(args.end(), form.begin(), form.end());
      if (skip) args.push_back("--skip-existing");
      args.push_back(dir / "a.img");
      return Program(args);
    };
    ASSERT_EQ(run(c.earlier, false).status, 0);
    c.change(dir / "out");
    const ProgramResult again = run(c.now, true);
    EXPECT_EQ(again.status, 0) << again.err;
    // Compares both ways: the message has to be there when the case expects a skip and must be
    // missing otherwise. Standard output agrees with it, as a skipped image prints no formula.
    EXPECT_EQ(again.err.find("skipped: its files exist and are complete") != std::string::npos, c.skipped)
        << again.err;
    EXPECT_EQ(again.out.empty(), c.skipped) << again.out;
  }
}

// Images of every coordinate system converted at once, one a job, each get the header and .prj they get
// alone: the run makes its coordinate systems one at a time (`make test-thread` watches that nothing races).
TEST(BatchTest, ImagesOfEveryCoordinateSystemConvertAtOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  std::vector<std::string> names;
  for (const int code : {2, 3, 4, 5, 6, 8, 9}) {
    TestImage image = code == 3 ? testing::SmallGeographic()
                                : testing::Projected(static_cast<std::uint8_t>(code), 0, 10, 1000);
    if (code == 4 || code == 8) image.Real(1, 40).Real(7, 33).Real(8, 45);
    if (code == 5) image.Real(5, 0.01L).Real(6, 0.01L);
    names.push_back("code" + std::to_string(code));
    image.WriteTo(dir / "in/" + names.back() + ".img");
  }
  const ProgramResult all = Program({"convert", "--jobs", "7", "--out-dir", dir / "out", dir / "in"});
  ASSERT_EQ(all.status, 0) << all.err;
  std::filesystem::create_directories(dir / "alone");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ProgramResult alone = Program({"convert", dir / "in/" + name + ".img", dir / "alone/"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    for (const char* extension : {".hdr", ".prj"}) {
      EXPECT_EQ(ReadFileText(dir / "out/" + name + extension),
                ReadFileText(dir / "alone/" + name + extension))
          << extension;
    }
  }
}

// A stopped run resumes: complete outputs are skipped; a raster cut short, a missing header or an input
// newer than its outputs are converted again.
TEST(BatchTest, SkipExistingResumesAStoppedRun) {
  Archive archive;
  const std::string out = archive.dir / "out";
  // One command for the first run and the resumed one. With nothing in the output folder yet,
  // --skip-existing skips no image, so the first run converts the whole archive.
  const std::vector<std::string> args = {"convert", "--skip-existing", "--recursive", "--out-dir",
                                         out,       archive.root};
  ASSERT_EQ(Program(args).status, 0);

  // Holds the whole raster of 6 bytes, in spite of its name; the file is then rewritten with the
  // first 5. The last line of the test compares the repaired raster with these bytes.
  const auto cut = ReadFileBytes(out + "/2024-01/ndvi.bil");
  testing::WriteFileBytes(out + "/2024-01/ndvi.bil", {cut.begin(), cut.end() - 1});
  fs::remove(out + "/2024-02/ndvi.hdr");
  // Makes the input newer than its output by 5 seconds, enough to show even where file times are
  // kept coarsely. The outputs of top.img are complete, so their age is the one reason to convert
  // it again.
  const auto later = fs::last_write_time(out + "/top.bil") + std::chrono::seconds(5);
  fs::last_write_time(archive.root + "/top.img", later);

  const ProgramResult resumed = Program(args);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  const std::string& root = archive.root;
  EXPECT_EQ(resumed.out, root + "/2024-01/ndvi.img: ([ndvi.bil] * 0.00390625) + -0.3203125\n" + root +
                             "/2024-02/ndvi.img: ([ndvi.bil] * 1) + 0\n" + root +
                             "/top.img: ([top.bil] * 0.00390625) + -0.3203125\n");
  // The one untouched image is skipped as complete and the note as no image, which makes the 2
  // skipped; the three disturbed images are the 3 converted.
  EXPECT_EQ(resumed.err,
            "quorvel-cli: " + root +
                "/2024-01/deeper/scene_10:30\\x.img: skipped: its files exist and are complete\n" +
                "quorvel-cli: " + root + "/2024-01/ndvi.doc: skipped: not a Windisp image\n" +
                "3 converted, 0 failed, 2 skipped\n");
  EXPECT_EQ(ReadFileBytes(out + "/2024-01/ndvi.bil"), cut);
}

// Runs the same batch once for each report format and brings both reports into one shape, a map of
// texts per record, so that a single set of checks covers the two.
TEST(BatchTest, TheReportReadsBackAsCsvAndJson) {
  Archive archive;
  TestImage cut = TestImage::Geographic(2, 2, 10, 20, 1);
  cut.file_size = 512 + 3;
  cut.WriteTo(archive.dir / "cut.img");
  const std::string root = archive.root;
  // The extension selects the format, and the capitals in report.JSON check that its case does not
  // matter. Both runs write their images to the same output folder.
  for (const std::string& report : {archive.dir / "report.csv", archive.dir / "report.JSON"}) {
    SCOPED_TRACE(report);
    const ProgramResult run =
        Program({"convert", "--legacy", "--recursive", "--report", report, "--out-dir", archive.dir / "out",
                 archive.dir / "cut.img", archive.dir / "missing.img", root});
    EXPECT_EQ(run.status, 1);
    const std::string text = ReadFileText(report);
    std::vector<std::map<std::string, std::string>> records;
    if (report.ends_with(".csv")) {
      records = CsvRecords(text);
    } else {
      const Json json = Json::parse(text);
      ASSERT_TRUE(json.is_array());
      for (const Json& object : json) {
        std::map<std::string, std::string> record;
        // Turns each JSON value into the text that the CSV report has for it: null becomes empty,
        // the list of outputs is joined with ";", and numbers are written out by dump().
        for (const auto& [key, value] : object.items()) {
          if (value.is_null()) {
            record[key] = "";
          } else if (value.is_string()) {
            record[key] = value.get<std::string>();
          } else if (value.is_array()) {
            record[key] = "";
            for (const Json& part : value)
              record[key] += (record[key].empty() ? "" : ";") + part.get<std::string>();
          } else {
            record[key] = value.dump();
          }
        }
        records.push_back(record);
      }
    }
    // The inputs in order: cut.img, missing.img, then the sorted archive with the deeper scene at
    // 2, the note at 3, January's image at 4, February's at 5 and top.img at 6. The indexes below
    // depend on this.
    ASSERT_EQ(records.size(), 7u);
    const auto& first = records[0];
    EXPECT_EQ(first.at("input"), archive.dir / "cut.img");
    EXPECT_EQ(first.at("status"), "failed");
    EXPECT_EQ(first.at("error"), "Read beyond end of file: the file ends after 3 of its 4 pixel bytes");
    EXPECT_EQ(first.at("outputs"), "");  // a failed row lists no outputs
    // The image failed at its pixels, after its header had been read, so the record still tells
    // its rows but has no formula. The missing file after it has no header fields at all.
    EXPECT_EQ(first.at("rows"), "2");
    EXPECT_EQ(first.at("formula"), "");
    EXPECT_EQ(records[1].at("error"), "File not found: No such file or directory");
    EXPECT_EQ(records[1].at("image_kind"), "");

    const auto& january = records[4];
    EXPECT_EQ(january.at("input"), root + "/2024-01/ndvi.img");
    // The / of the temporary folder binds tighter than +, so this is two full paths joined by ";":
    // the header first, then the raster.
    EXPECT_EQ(january.at("outputs"),
              archive.dir / "out/2024-01/ndvi.hdr;" + archive.dir / "out/2024-01/ndvi.bil");
    EXPECT_EQ(january.at("status"), "converted");
    EXPECT_EQ(january.at("error"), "");
    EXPECT_EQ(january.at("title"), "January, \"first\"");
    EXPECT_EQ(january.at("image_kind"), "1");
    EXPECT_EQ(january.at("projection_code"), "3");
    EXPECT_EQ(january.at("rows"), "2");
    EXPECT_EQ(january.at("columns"), "3");
    // Numbers are compared by value, because the two formats need not spell the same number alike.
    EXPECT_EQ(std::stod(january.at("slope")), 0.00390625);
    EXPECT_EQ(std::stod(january.at("intercept")), -0.3203125);
    EXPECT_EQ(january.at("decimals"), "2");
    EXPECT_EQ(january.at("formula"), "([ndvi.bil] * 0.00390625) + -0.3203125");
    EXPECT_EQ(std::stod(january.at("west")), 20.0);
    EXPECT_EQ(std::stod(january.at("north")), 10.0);
    // In this legacy run the bounds are those of the pixel centres: 3 columns from 20 reach 20 + 2
    // * 1 = 22, and 2 rows from 10 go down to 10 - 1 = 9.
    EXPECT_NEAR(std::stod(january.at("east")), 22.0, 1e-9);
    EXPECT_NEAR(std::stod(january.at("south")), 9.0, 1e-9);
    EXPECT_EQ(january.at("crs_name"), "WGS 84");

    const auto& note = records[3];
    EXPECT_EQ(note.at("input"), root + "/2024-01/ndvi.doc");
    EXPECT_EQ(note.at("status"), "skipped");
    EXPECT_EQ(note.at("error"), "not a Windisp image");
    EXPECT_EQ(note.at("outputs"), "");
    EXPECT_EQ(note.at("crs_name"), "");
    // Failed, skipped and converted records have the same number of fields; what is unknown is
    // left empty and not left out.
    for (const auto& record : records) EXPECT_EQ(record.size(), first.size());
  }
  // Besides the inputs and the output folder there are just the two reports: no temporary file
  // stays behind.
  EXPECT_EQ(archive.dir.Entries(),
            (std::vector<std::string>{"archive", "cut.img", "out", "report.JSON", "report.csv"}));
}

// The report's bounds of the standard form are those of the pixels' outer edges, through the coordinate
// system: exactly the grid's edges for a latitude/longitude grid, and for a projected image the extremes
// along its edges, which lie half a pixel or so beyond the corner pixels' centres that the image's own
// inverse projection gives.
TEST(BatchTest, TheReportHasTheBoundsOfThePixelsOuterEdges) {
  TempDir dir;
  TestImage::Geographic(60, 80, 10, 20, 0.125L).WriteTo(dir / "grid.img");
  TestImage azimuthal;
  azimuthal.kind = 0;
  azimuthal.projection_code = 6;
  azimuthal.rows = 41;
  azimuthal.cols = 41;
  for (const auto& [index, value] :
       std::vector<std::pair<int, long double>>{{1, 0}, {2, 20}, {3, 20}, {4, 20}, {5, 10000}, {6, 10000}}) {
    azimuthal.Real(index, value);
  }
  azimuthal.WriteTo(dir / "azimuthal.img");
  const ProgramResult run = Program({"convert", "--report", dir / "r.json", "--out-dir", dir / "out",
                                     dir / "grid.img", dir / "azimuthal.img"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json report = Json::parse(ReadFileText(dir / "r.json"));
  ASSERT_EQ(report.size(), 2u);
  const Json& grid = report[0];
  EXPECT_EQ(grid["input"], dir / "grid.img");
  // Pixel centres from 20 to 29.875 east and from 10 down to 2.625 north, cells of 0.125 degrees.
  EXPECT_NEAR(grid["west"].get<double>(), 19.9375, 1e-9);
  // Half a cell, 0.0625, is added outwards on each side: 29.875 + 0.0625 = 29.9375 here, and 2.625
  // - 0.0625 = 2.5625 for the south.
  EXPECT_NEAR(grid["east"].get<double>(), 29.9375, 1e-9);
  EXPECT_NEAR(grid["north"].get<double>(), 10.0625, 1e-9);
  EXPECT_NEAR(grid["south"].get<double>(), 2.5625, 1e-9);

  const ProgramResult info = Program({"info", "--json", dir / "azimuthal.img"});
  const Json corners = Json::parse(info.out)["corners"];
  // Each bound starts at the opposite end of its range, so the first corner replaces it and the
  // loop ends with the extremes of the corner pixels' centres.
  double west = 180, east = -180, south = 90, north = -90;
  for (const Json& corner : corners) {
    west = std::min(west, corner["longitude"].get<double>());
    east = std::max(east, corner["longitude"].get<double>());
    south = std::min(south, corner["latitude"].get<double>());
    north = std::max(north, corner["latitude"].get<double>());
  }
  const Json& projected = report[1];
  // Half a pixel of 10 km is about 0.045 degrees here.
  EXPECT_LT(projected["west"].get<double>(), west);
  // Each side is held between two limits: beyond the corner centres, but by less than 0.06
  // degrees. The room above 0.045 is for the edge's extreme, which need not lie at a corner.
  EXPECT_GT(projected["west"].get<double>(), west - 0.06);
  EXPECT_GT(projected["east"].get<double>(), east);
  EXPECT_LT(projected["east"].get<double>(), east + 0.06);
  EXPECT_LT(projected["south"].get<double>(), south);
  EXPECT_GT(projected["south"].get<double>(), south - 0.06);
  EXPECT_GT(projected["north"].get<double>(), north);
  EXPECT_LT(projected["north"].get<double>(), north + 0.06);
}

// Titles come from the file: whatever bytes they hold, they print safely on a terminal and in JSON.
TEST(ReportTest, TitleTextIsSafeText) {
  const struct {
    // A std::string can hold the zero byte of the second case. Its length 9 is given because
    // construction from the literal alone would stop after "cut".
    std::string bytes, text;
  } cases[] = {
      {"NDVI decade 1   ", "NDVI decade 1"},
      {std::string("cut\0after", 9), "cut"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 stays
      {"caf\xE9", "caf\xC3\xA9"},      // a Latin-1 byte becomes its character
      {"esc\x1B[31mred\x7F",
       "esc\xEF\xBF\xBD[31mred\xEF\xBF\xBD"},  // control characters never reach a terminal
      {"c1 \xC2\x9B and \x9B", "c1 \xEF\xBF\xBD and \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    // The braces fill the array with zeros, so a short title is followed by zero bytes. The copy
    // does not check the size: a case must not be longer than kTitleSize.
    std::array<char, kTitleSize> title{};
    std::copy(c.bytes.begin(), c.bytes.end(), title.begin());
    EXPECT_EQ(TitleText(title), c.text) << c.bytes;
  }
}

// A text cell of a CSV file that a spreadsheet program opens: what would start a formula gets a leading "'",
// bytes that are not UTF-8 read U+FFFD as in JSON, and the field is quoted as RFC 4180 wants.
TEST(ReportTest, CsvTextNeverStartsAFormula) {
  const struct {
    const char* what;
    std::string text, cell;
  } cases[] = {
      {"plain text", "ndvi.img", "ndvi.img"},
      {"empty", "", ""},
      {"an equals sign", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"a plus sign", "+1+cmd", "'+1+cmd"},
      {"a minus sign", "-2.5", "'-2.5"},
      {"an at sign", "@SUM(A1)", "'@SUM(A1)"},
      {"a tab", "\tx", "'\tx"},
      {"a carriage return, quoted", "\rx", "\"'\rx\""},
      {"a sign further in stays", "a=b-c", "a=b-c"},
      {"a comma, quoted", "=a,b", "\"'=a,b\""},
      {"a Latin-1 byte", "caf\xE9.img", "caf\xEF\xBF\xBD.img"},
      {"UTF-8 stays", "caf\xC3\xA9.img", "caf\xC3\xA9.img"},
      {"a Latin-1 byte that would be a sign after the replacement is not", "\xE9=x", "\xEF\xBF\xBD=x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvText(c.text), c.cell) << c.what;
  }
  EXPECT_EQ(CsvField("-0.3203125"), "-0.3203125");  // numbers keep their sign
  EXPECT_EQ(JsonString("caf\xE9"), "\"" + Utf8Text("caf\xE9") + "\"");
}

// The report's rows against what a spreadsheet program and a script need: each text from outside (a file
// name, a title) that would start a formula is neutralised in the CSV and exact in the JSON, numbers keep
// their minus sign, a name that is not UTF-8 reads the same in both, a row lists only the files that were
// written, and the formula has a full stop under a locale whose decimal symbol is a comma. The images are
// named as they are (relative paths, run in their folder) and go to a folder "@maps", so that their names
// begin the cells.
TEST(BatchTest, TheReportIsSafeForSpreadsheetsAndTrueToWhatWasWritten) {
  TempDir dir;
  const std::string locales = dir / "locales";
  fs::create_directories(locales);
  ASSERT_TRUE(testing::CompileLocale(locales, "de_DE")) << "localedef cannot make de_DE.UTF-8";
  const struct {
    const char* what;
    std::string name, title;
    bool crs;
    std::string csv_input, csv_title;  // the cells of the CSV file, RFC 4180's quotes taken off
  } rows[] = {
      {"an equals sign in the name", "=cmd.img", "plain", true, "'=cmd.img", "plain"},
      {"a plus sign", "+x.img", "t", true, "'+x.img", "t"},
      {"a minus sign", "-x.img", "t", true, "'-x.img", "t"},
      {"an at sign", "@x.img", "t", true, "'@x.img", "t"},
      {"a tab", "\tx.img", "t", true, "'\tx.img", "t"},
      {"a carriage return", "\rx.img", "t", true, "'\rx.img", "t"},
      {"a formula in the title", "title.img", "=HYPERLINK(\"http://evil\",\"x\")", true, "title.img",
       "'=HYPERLINK(\"http://evil\",\"x\")"},
      {"a name that is not UTF-8", "caf\xE9.img", "t", true, "caf\xEF\xBF\xBD.img", "t"},
      {"no coordinate system: no .prj", "flat.img", "t", false, "flat.img", "t"},
  };
  std::vector<std::string> args = {"convert", "--out-dir", "@maps", "--report", "REPORT", "--"};
  for (const auto& row : rows) {
    TestImage image = TestImage::Geographic(2, 3, 10, 20, 1);
    image.title = row.title;
    if (!row.crs) image.Real(5, 0);
    image.WriteTo(dir / row.name);
    args.push_back(row.name);
  }
  const fs::path folder_before = fs::current_path();
  fs::current_path(dir.path());
  const testing::EnvironmentVariable locale_path("LOCPATH", locales);
  const testing::EnvironmentVariable locale("LC_ALL", "de_DE.UTF-8");
  for (const std::string report : {"r.csv", "r.json"}) {
    SCOPED_TRACE(report);
    const bool csv = report.ends_with(".csv");
    args[4] = report;
    const ProgramResult run = Program(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("0,00390625"), std::string::npos) << "the printed formula has the locale's symbol";
    const std::string text = ReadFileText(dir / report);
    std::vector<std::map<std::string, std::string>> records;  // the JSON's values as the CSV's cells
    if (csv) {
      records = CsvRecords(text);
    } else {
      for (const Json& object : Json::parse(text)) {
        std::map<std::string, std::string> record;
        for (const auto& [key, value] : object.items()) {
          if (value.is_string()) {
            record[key] = value.get<std::string>();
          } else if (value.is_array()) {
            for (const Json& part : value)
              record[key] += (record[key].empty() ? "" : ";") + part.get<std::string>();
          } else {
            record[key] = value.dump();
          }
        }
        records.push_back(record);
      }
    }
    ASSERT_EQ(records.size(), std::size(rows));
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto& row = rows[i];
      SCOPED_TRACE(row.what);
      std::map<std::string, std::string>& record = records[i];
      // The JSON keeps the texts exactly; a byte that is not UTF-8 reads U+FFFD in both.
      EXPECT_EQ(record["input"], csv ? row.csv_input : Utf8Text(row.name));
      EXPECT_EQ(record["status"], "converted");
      EXPECT_EQ(record["title"], csv ? row.csv_title : row.title);
      EXPECT_EQ(record["intercept"], "-0.3203125");  // a number keeps its sign
      const std::string stem = "@maps/" + Utf8Text(row.name.substr(0, row.name.size() - 4));
      const std::string outputs = stem + ".hdr;" + stem + ".bil" + (row.crs ? ";" + stem + ".prj" : "");
      EXPECT_EQ(record["outputs"], csv ? "'" + outputs : outputs);
      EXPECT_EQ(fs::exists(dir / "@maps/" + row.name.substr(0, row.name.size() - 4) + ".prj"), row.crs);
      const std::string layer = Utf8Text(row.name.substr(0, row.name.size() - 4)) + ".bil";
      EXPECT_EQ(record["formula"], "([" + layer + "] * 0.00390625) + -0.3203125");
    }
  }
  fs::current_path(folder_before);
}

// On a terminal the batch shows which image it is at on one line, drawn over as it goes: with the escape code
// that clears the rest of the line, or, on a console that takes no escape codes (Windows without virtual
// terminal processing, which shows them as text), with blanks over the line. Either way the line is clear
// before every message and formula and at the end.
TEST(BatchTest, TheProgressLineIsRedrawnWithAnEscapeCodeOrWithBlanks) {
  TempDir dir;
  TestImage::Geographic(2, 2, 10, 20, 1).WriteTo(dir / "a.img");
  TestImage::Geographic(2, 2, 10, 20, 1).WriteTo(dir / "c.img");
  const std::vector<BatchItem> items =
      FindImages({dir / "a.img", dir / "missing.img", dir / "c.img"}, dir / "out", false);
  fs::create_directories(dir / "out");
  const std::string second = "image 2 of 3: " + dir / "missing.img", third = "image 3 of 3: " + dir / "c.img";
  const std::string missing =
      "quorvel-cli: " + dir / "missing.img" + ": File not found: No such file or directory\n";
  const auto blanks = [](const std::string& line) { return "\r" + std::string(line.size(), ' ') + "\r"; };
  const struct {
    LineRedraw redraw;
    std::string err;
  } rows[] = {
      {LineRedraw::kEscapeCode,
       "\r\x1b[K\r\x1b[K" + second + "\r\x1b[K" + missing + "\r\x1b[K" + third + "\r\x1b[K\r\x1b[K"},
      {LineRedraw::kBlanks, "\r" + second + blanks(second) + missing + "\r" + third + blanks(third)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.redraw == LineRedraw::kBlanks ? "blanks" : "escape code");
    std::ostringstream out, err;
    BatchOptions options;
    options.jobs = 1;
    options.progress = true;
    options.progress_redraw = row.redraw;
    const BatchResult result = RunBatch(items, ForBatch(LegacyBilForm()), options, out, err);
    EXPECT_EQ(result.records.size(), 3u);
    EXPECT_EQ(err.str(), row.err);
    EXPECT_EQ(out.str(), dir / "a.img: ([a.bil] * 0.00390625) + -0.3203125\n" +
                             dir / "c.img: ([c.bil] * 0.00390625) + -0.3203125\n");
  }
}

// What the batch says, and where, beyond the conversion of an image.
TEST(BatchTest, MessagesOfTheBatch) {
  TempDir dir;
  TestImage::Geographic(2, 2, 10, 20, 1).WriteTo(dir / "a.img");
  TestImage longer = TestImage::Geographic(2, 2, 10, 20, 1);
  longer.file_size = 512 + 4 + 7;
  longer.pixels = std::vector<std::uint8_t>(11, 9);
  longer.WriteTo(dir / "long.img");
  WriteFileText(dir / "file", "not a folder");
  // A folder of subfolders only, one of them a link.
  fs::create_directories(dir / "archive/2024");
  fs::create_directories(dir / "archive/2025");
  TestImage::Geographic(2, 2, 10, 20, 1).WriteTo(dir / "archive/2024/rfe20240101.img");
  fs::create_directory_symlink("2024", dir / "archive/again");
  const std::string not_walked =
      "quorvel-cli: @/archive/2024: skipped: a folder, walked only with --recursive\n"
      "quorvel-cli: @/archive/2025: skipped: a folder, walked only with --recursive\n"
      "quorvel-cli: @/archive/again: skipped: a link to a folder, never followed\n";

  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out, err;  // "@" stands for the test's folder
  } cases[] = {
      {"an output folder that cannot be made: one message, nothing converted",
       {"convert", "--out-dir", "@/file/out", "@/a.img", "@/long.img"},
       1,
       "",
       "quorvel-cli: Cannot create folder @/file/out: Not a directory\n"},
      {"bytes beyond the pixels: converted, with a warning",
       {"convert", "--out-dir", "@/out", "@/long.img"},
       0,
       "@/long.img: ([long.bil] * 0.00390625) + -0.3203125\n",
       "quorvel-cli: @/long.img: warning: the file holds 7 bytes beyond its 2 x 2 pixels (523 bytes in all, "
       "516 "
       "expected); they are not converted\n1 converted, 0 failed, 0 skipped\n"},
      {"info warns too",
       {"info", "--json", "@/long.img"},
       0,
       "",
       "quorvel-cli: @/long.img: warning: the file holds 7 bytes beyond its 2 x 2 pixels (523 bytes in all, "
       "516 "
       "expected); they are not converted\n"},
      {"OUTPUT as an existing folder: FOLDER/NAME.bil",
       {"convert", "@/a.img", "@"},
       0,
       "([a.bil] * 0.00390625) + -0.3203125\n",
       ""},
      {"OUTPUT ending in a slash that names no folder",
       {"convert", "@/a.img", "@/nowhere/"},
       1,
       "",
       "quorvel-cli: @/a.img: Cannot create file @/nowhere/a.hdr: No such file or directory\n"},
      {"a report that cannot be created: the run fails before any image is converted",
       {"convert", "--report", "@/file/r.csv", "@/a.img", "@/b.bil"},
       2,
       "",
       "quorvel-cli: Cannot create file @/file/r.csv: Not a directory\n"},
      {"a folder of subfolders: each one not walked is named, with --recursive",
       {"convert", "--out-dir", "@/out", "@/archive"},
       0,
       "",
       not_walked + "0 converted, 0 failed, 3 skipped\n"},
      {"with --recursive: a link to a folder is named as never followed",
       {"convert", "--recursive", "--out-dir", "@/out", "@/archive"},
       0,
       "@/archive/2024/rfe20240101.img: ([rfe20240101.bil] * 0.00390625) + -0.3203125\n",
       "quorvel-cli: @/archive/again: skipped: a link to a folder, never followed\n"
       "1 converted, 0 failed, 1 skipped\n"},
      {"stack says the same of the folders it did not walk",
       {"stack", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", "@/c.nc", "@/archive"},
       1,
       "",
       not_walked + "quorvel-cli: no images to stack\n"},
      {"no command: on Linux a terminal as a script gets one line (a double-click starts programs on Windows "
       "only)",
       {},
       2,
       "",
       "quorvel-cli: no command given\nTry 'quorvel-cli --help'\n"},
      {"series too",
       {"series", "--at", "20,10", "--dates", "rfe{yyyy}{mm}{dd}.img", "@/archive"},
       0,
       "point,start,end,image,byte,value,status\r\n",
       not_walked},
  };
  const auto at = [&](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '@' ? dir.path() : std::string(1, c);
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(at(a));
    const ProgramResult run = Program(args);
    EXPECT_EQ(run.status, c.status);
    if (!c.args.empty() && c.args[0] == "info") {
      EXPECT_TRUE(Json::parse(run.out)["valid"].get<bool>());
    } else {
      EXPECT_EQ(run.out, at(c.out));
    }
    EXPECT_EQ(run.err, at(c.err));
  }
  EXPECT_EQ(ReadFileBytes(dir / "a.bil").size(), 4u);
  EXPECT_EQ(ReadFileBytes(dir / "out/long.bil").size(), 4u);
  EXPECT_FALSE(fs::exists(dir / "b.bil"));
}

// A disk that fills up when the report is written at the end: the images stay converted, an earlier report
// stays as it was, nothing temporary is left, and the loss is said.
TEST(BatchTest, AReportTheDiskCannotHoldIsSaidToBeLost) {
  TempDir dir;
  const std::string name = std::string(150, 'n') + ".img";  // the report names it twice: more than the limit
  TestImage::Geographic(2, 2, 10, 20, 1).WriteTo(dir / name);
  // Made before the run so that an earlier report can already lie in it; whether that report
  // survives is checked below.
  fs::create_directories(dir / "out");
  WriteFileText(dir / "out/r.csv", "earlier report");
  testing::ProgramLimits limits;
  // The two mentions of the name, 154 and more characters each with its folder, already take over
  // 300 bytes before the other columns. The raster of 4 bytes is far below the limit, so the image
  // itself is converted.
  limits.file_size = 400;
  const testing::ProgramRun run = testing::RunProgram(
      QUORVEL_CLI_PATH, {"convert", "--out-dir", dir / "out", "--report", dir / "out/r.csv", dir / name},
      limits);
  // The summary counts no failed image; the lost report alone makes the status 1.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quorvel-cli: Disk full: " +
                         dir / "out/r.csv: File too large; the report of 1 image is lost, and " +
                         dir / "out/r.csv stays as it was\n1 converted, 0 failed, 0 skipped\n");
  EXPECT_EQ(ReadFileText(dir / "out/r.csv"), "earlier report");
  EXPECT_EQ(ReadFileBytes(dir / "out" + "/" + std::string(150, 'n') + ".bil").size(), 4u);
  std::vector<std::string> hidden;
  // Looks for names that begin with a dot, as a temporary file's would. Collecting them in a list
  // makes a failure print which ones were left.
  for (const auto& entry : fs::directory_iterator(dir / "out")) {
    if (entry.path().filename().string().starts_with(".")) hidden.push_back(entry.path().string());
  }
  EXPECT_EQ(hidden, std::vector<std::string>{});
}

// Each missing input is "File not found", the second of a name too; the multiplication sign is "×" only
// where the locale's character set is UTF-8.
TEST(BatchTest, MissingInputsAndTheMultiplicationSign) {
  TempDir dir;
  // Both names would give out/missing.bil, so this also checks that the second is reported as
  // missing and not as a clash of outputs.
  const ProgramResult missing =
      Program({"convert", "--out-dir", dir / "out", dir / "a/missing.img", dir / "b/missing.img"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "quorvel-cli: " + dir / "a/missing.img: File not found: No such file or directory\n" +
                "quorvel-cli: " + dir / "b/missing.img: File not found: No such file or directory\n" +
                "0 converted, 2 failed, 0 skipped\n");

  TestImage::Geographic(2, 2, 10, 20, 1).WriteTo(dir / "a.img");
  const char* const saved = std::getenv("LC_ALL");
  // Copied before the loop, since setenv may invalidate the text getenv points to. Afterwards the
  // pointer serves only to tell whether the variable was set.
  const std::string saved_value = saved ? saved : "";
  for (const auto& [locale, sign] :
       std::vector<std::pair<std::string, std::string>>{{"C", "*"}, {"POSIX", "*"}, {"C.UTF-8", "\u00d7"}}) {
    SCOPED_TRACE(locale);
    ::setenv("LC_ALL", locale.c_str(), 1);
    // The program takes LC_ALL from this process's environment, which is why it is set here before
    // each run. The raster is written anew each time.
    const ProgramResult run = Program({"convert", "--values", "physical", dir / "a.img", dir / "a.bil"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "values written as 0.00390625 " + sign + " byte + -0.3203125\n");
  }
  // Unset and empty are different states, so each is restored as it was. Without this, later tests
  // in the process would run under C.UTF-8.
  if (saved) {
    ::setenv("LC_ALL", saved_value.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

// The projection's diagnostic line goes to standard error: standard output carries only JSON lines. An image
// whose corners are off the map is described all the same, with the failure of its corner steps.
TEST(BatchTest, StandardOutputCarriesOnlyJson) {
  TempDir dir;
  // With projection code 6 a step of 4000000 throws the corners far off the map, so the inverse
  // projection fails for this image while its header stays valid.
  TestImage off_disc = TestImage::Geographic(6, 8, 45, 10, 4000000);
  off_disc.projection_code = 6;
  off_disc.Real(3, 4).Real(4, 3);
  off_disc.WriteTo(dir / "lamaz.img");
  TestImage::Geographic(2, 2, 10, 20, 1).WriteTo(dir / "a.img");
  const ProgramResult run = Program({"info", "--json", dir / "lamaz.img", dir / "a.img"});
  EXPECT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::vector<Json> objects;
  // Every line has to be a complete JSON value: a diagnostic on standard output would make parse
  // throw and fail the test.
  for (std::string line; std::getline(lines, line);) objects.push_back(Json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["file"], dir / "lamaz.img");
  EXPECT_EQ(objects[0]["corner_failure"], "Error in lamaz_inverse");
  // Without usable corners the bounds are null and not zero, which would read as a real longitude.
  // The run's status is still 0, and the image after it is described as usual.
  EXPECT_TRUE(objects[0]["west"].is_null());
  EXPECT_EQ(objects[0]["corners"][0]["off_map"], "outside the projection's map");
  EXPECT_EQ(objects[1]["file"], dir / "a.img");
  EXPECT_EQ(run.err, "Error in lamaz_inverse\n");
}

// `info` for people: the projection by name, the title and what the calibration means.
TEST(InfoTest, TextNamesTheProjectionTheTitleAndTheCalibration) {
  TempDir dir;
  TestImage image = TestImage::Geographic(2, 2, 10, 20, 1);
  image.projection_code = 4;
  image.Real(7, 30).Real(8, 60);
  image.title = "Sahel NDVI";
  image.WriteTo(dir / "a.img");
  std::ostringstream out, err;
  // Calls the command inside the test process with string streams in place of the terminal, unlike
  // the tests that start the program.
  EXPECT_EQ(RunCli({"info", dir / "a.img"}, {out, err, false}), 0) << err.str();
  const std::string text = out.str();
  // Looks for these pieces anywhere in the text, so other lines may change freely. By the formula,
  // byte 2 means 0.0078125 - 0.3203125 = -0.3125, and 255 means 0.67578125, or 0.68 to 2 decimals;
  // bytes 0 and 1 are the missing data.
  for (const char* line :
       {"  title:            Sahel NDVI\n", "  projection:       4, Lambert conformal conic (Clarke 1866)\n",
        "(each byte b from 2 to 255 means the value 0.00390625 * b + -0.3203125, to 2 decimals; "
        "other bytes are missing data, written as 0)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
}

}  // namespace
}  // namespace quorvel
