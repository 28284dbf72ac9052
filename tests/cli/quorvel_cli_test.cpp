#include "cli/quorvel_cli.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/text.h"
#include "image/six_byte_real.h"
#include "tests/support/image_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/stopped_program.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestImage;
using Json = nlohmann::json;

// The common result of Cli and Program, so a test reads the same three fields whether the command
// ran in this process or in its own.
struct CliRun {
  int status;
  std::string out, err;
};

// Runs a command in the test process. The two streams are captured apart, so a test can tell which
// one a message went to, but not how their lines were interleaved.
CliRun Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  // The status is taken first, in its own statement, because the strings may be read from the
  // streams only after RunCli has finished writing.
  const int status = RunCli(args, {out, err, false});
  return {status, out.str(), err.str()};
}

// Runs the real program.
CliRun Program(const std::vector<std::string>& args) {
  // The result is copied field by field into a CliRun, so expectations look alike for both
  // helpers.
  const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, args);
  return {run.status, run.out, run.err};
}

TEST(InfoTest, JsonDescribesTheImageExactly) {
  TempDir dir;
  TestImage image = TestImage::Geographic(5, 10, 10.0L, 20.0L, 0.1L);
  image.kind = 6;
  image.Real(7, 33.25L);
  image.WriteTo(dir / "a \"quoted\"\\name.img");
  TestImage bad = image;
  bad.projection_code = 1;
  bad.WriteTo(dir / "bad.img");

  const CliRun run = Cli({"info", "--json", dir / "a \"quoted\"\\name.img", dir / "bad.img"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const Json good = Json::parse(line);
  EXPECT_EQ(good["file"], dir / "a \"quoted\"\\name.img");
  EXPECT_EQ(good["valid"], true);
  EXPECT_EQ(good["image_kind"], 6);
  EXPECT_EQ(good["projection_code"], 3);
  EXPECT_EQ(good["rows"], 5);
  EXPECT_EQ(good["cols"], 10);
  const double tenth = static_cast<double>(ToExtended(FromExtended(0.1L)));
  EXPECT_EQ(good["r"], Json::array({10.0, 20.0, 0.0, 0.0, tenth, tenth, 33.25, 0.0}));
  EXPECT_EQ(good["lowest_valid"], 2);
  EXPECT_EQ(good["highest_valid"], 255);
  EXPECT_EQ(good["missing_value"], 0);
  EXPECT_EQ(good["slope"], 0.010000000000005116);  // the held value, exactly
  EXPECT_EQ(good["intercept"], -1.0);
  EXPECT_EQ(good["decimals"], 2);
  EXPECT_EQ(good["pixel_bytes_in_file"], 50);
  ASSERT_EQ(good["corners"].size(), 4u);
  const int rows_columns[4][2] = {{0, 0}, {4, 0}, {0, 9}, {4, 9}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(good["corners"][i]["row"], rows_columns[i][0]);
    EXPECT_EQ(good["corners"][i]["column"], rows_columns[i][1]);
  }
  EXPECT_EQ(good["corners"][3]["longitude"], good["east"]);
  EXPECT_EQ(good["corners"][3]["latitude"], good["south"]);
  EXPECT_EQ(good["west"], 20.0);
  EXPECT_EQ(good["north"], 10.0);
  EXPECT_NEAR(good["east"].get<double>(), 20.9, 1e-9);
  // One pixel of 0.1 degrees at 9.8 degrees north on WGS 84: N cos(latitude) x 0.1 degrees.
  EXPECT_NEAR(good["pixel_width_km"].get<double>(), 10.9706, 0.0005);
  EXPECT_NEAR(good["legacy_pixel_width_km"].get<double>(), 9.85, 0.01);  // the span over the columns

  ASSERT_TRUE(std::getline(lines, line));
  const Json invalid = Json::parse(line);
  EXPECT_EQ(invalid["valid"], false);
  EXPECT_EQ(invalid["projection_code"], 1);
  EXPECT_EQ(invalid["reason"], "unknown projection code 1");
  for (const char* key : {"corners", "west", "east", "south", "north", "pixel_width_km"}) {
    EXPECT_FALSE(invalid.contains(key)) << key;
  }
  EXPECT_FALSE(std::getline(lines, line));
}

// info says why an image cannot be converted, in the words the conversion uses (and exactly where the
// conversion refuses it), says how many pixel bytes the file holds, gives the true ground width of a pixel,
// and marks a geostationary corner in space off the map.
TEST(InfoTest, SaysWhatIsWrongAndWhereThePixelsLie) {
  TempDir dir;
  const auto write = [&](const std::string& name, const std::function<void(TestImage&)>& change) {
    TestImage image = TestImage::Geographic(60, 80, 10, 20, 0.1L);
    change(image);
    image.WriteTo(dir / name);
  };
  write("short.img", [](TestImage& i) { i.file_size = 300; });
  write("kind7.img", [](TestImage& i) { i.kind = 7; });
  write("code12.img", [](TestImage& i) { i.projection_code = 12; });
  write("rows0.img", [](TestImage& i) { i.rows = 0; });
  write("cols0.img", [](TestImage& i) { i.cols = 0; });
  write("rows-1.img", [](TestImage& i) { i.rows = -1; });
  write("cols-5.img", [](TestImage& i) { i.cols = -5; });
  write("both-32768.img", [](TestImage& i) {
    i.rows = -32768;
    i.cols = -32768;
  });
  const std::string not_valid = "not a valid image: ";
  const struct {
    const char* file;
    std::string reason;
    std::string converted;  // what convert says of it
  } invalid[] = {
      {"short.img", "the file has 300 bytes, a header needs 512",
       not_valid + "the file has 300 bytes, a header needs 512"},
      {"kind7.img", "unknown image kind 7", not_valid + "unknown image kind 7"},
      {"code12.img", "unknown projection code 12", not_valid + "unknown projection code 12"},
      {"rows0.img", "0 rows or columns", not_valid + "0 rows or columns"},
      {"cols0.img", "0 rows or columns", not_valid + "0 rows or columns"},
      {"rows-1.img", "Invalid image size: -1 rows, 80 columns", "Invalid image size: -1 rows, 80 columns"},
      {"cols-5.img", "Invalid image size: 60 rows, -5 columns", "Invalid image size: 60 rows, -5 columns"},
      {"both-32768.img", "Invalid image size: -32768 rows, -32768 columns",
       "Invalid image size: -32768 rows, -32768 columns"},
  };
  for (const auto& c : invalid) {
    SCOPED_TRACE(c.file);
    const CliRun json = Cli({"info", "--json", dir / c.file});
    EXPECT_EQ(json.status, 0) << json.err;
    const Json line = Json::parse(json.out);
    EXPECT_EQ(line["valid"], false);
    EXPECT_EQ(line["reason"], c.reason);
    for (const char* key : {"corners", "west", "pixel_width_km"}) EXPECT_FALSE(line.contains(key)) << key;
    const CliRun text = Cli({"info", dir / c.file});
    EXPECT_NE(text.out.find("  valid:            no: " + c.reason + "\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("corner"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("pixel bytes"), std::string::npos) << text.out;
    for (const bool legacy : {false, true}) {
      std::vector<std::string> args = {"convert", dir / c.file, dir / "out.bil"};
      if (legacy) args.insert(args.begin() + 1, "--legacy");
      const CliRun converted = Cli(args);
      EXPECT_EQ(converted.status, 1);
      EXPECT_EQ(converted.err, "quorvel-cli: " + dir / c.file + ": " + c.converted + "\n");
    }
  }

  // The pixel bytes the file holds, for a script to find the images cut short: all of them, some, or none
  // known of a file that is no regular one (a device, whose title is read all the same).
  write("cut.img", [](TestImage& i) { i.file_size = 512 + 1000; });
  write("whole.img", [](TestImage&) {});
  write("longer.img", [](TestImage& i) { i.file_size = 512 + 4800 + 7; });
  const struct {
    const char* file;
    std::int64_t pixel_bytes;
    std::string line;
  } held[] = {
      {"cut.img", 1000, "  pixel bytes:      1000 of 4800 in the file; converting it fails\n"},
      {"whole.img", 4800, "  pixel bytes:      4800 of 4800\n"},
      {"longer.img", 4800, "  pixel bytes:      4800 of 4800\n"},
  };
  for (const auto& c : held) {
    SCOPED_TRACE(c.file);
    const Json line = Json::parse(Cli({"info", "--json", dir / c.file}).out);
    EXPECT_EQ(line["valid"], true);
    EXPECT_EQ(line["pixel_bytes_in_file"], c.pixel_bytes);
    const CliRun text = Cli({"info", dir / c.file});
    EXPECT_NE(text.out.find("  size:             60 rows x 80 columns\n" + c.line), std::string::npos)
        << text.out;
  }
  const CliRun cut = Cli({"info", dir / "cut.img"});
  EXPECT_EQ(cut.err, "quorvel-cli: " + dir /
                                           "cut.img: warning: the file ends after 1000 of its 4800 pixel "
                                           "bytes; converting it fails\n");
  // A device gives a header of its bytes, and has no size: what is wrong is in the header, never a size of
  // 0 bytes; a header that happens to be valid has its pixel bytes unknown.
  const Json device = Json::parse(Cli({"info", "--json", "/dev/urandom"}).out);
  if (device["valid"] == false) {
    const std::string reason = device["reason"];
    EXPECT_TRUE(reason.starts_with("unknown image kind ") || reason.starts_with("unknown projection code "))
        << reason;
  } else {
    EXPECT_TRUE(device["pixel_bytes_in_file"].is_null()) << device.dump();
  }

  // 0.25 degrees on the equator is 27.83 km on WGS 84 (a x 0.25 degrees in radians: 27.8299 km).
  TestImage::Geographic(3, 4, 0.25L, 0, 0.25L).WriteTo(dir / "equator.img");
  const std::string equator_line = Cli({"info", "--json", dir / "equator.img"}).out;
  const Json equator = Json::parse(equator_line);
  EXPECT_NEAR(equator["pixel_width_km"].get<double>(), 27.8299, 0.0001);
  // Six significant digits, as far as the width is known, and the same on every system.
  EXPECT_NE(equator_line.find("\"pixel_width_km\":27.8299,"), std::string::npos) << equator_line;

  // The full disc of a geostationary view: its corners lie in space, where the image's own routine gives
  // finite but meaningless places; the legacy values stay in the bounds.
  TestImage disc;
  disc.kind = 0;
  disc.projection_code = 5;
  disc.rows = 41;
  disc.cols = 41;
  disc.Real(3, 20).Real(4, 20).Real(5, 0.45L).Real(6, 0.45L);
  disc.WriteTo(dir / "disc.img");
  const Json seen = Json::parse(Cli({"info", "--json", dir / "disc.img"}).out);
  for (const Json& corner : seen["corners"]) {
    EXPECT_EQ(corner["off_map"], "in space, beyond the Earth's edge") << corner.dump();
    EXPECT_TRUE(corner["latitude"].is_null());
  }
  EXPECT_TRUE(seen["west"].is_number());
  EXPECT_NEAR(seen["pixel_width_km"].get<double>(), 0.45 * 3.14159265358979 / 180 * 35785.845, 0.5);
}

// Seventeen significant digits are enough to read a double back exactly. A third shows this well:
// the six-byte form holds it as 0.33333333333348492, which leaves 1/3 at the thirteenth digit, and
// fewer digits could hide that.
TEST(InfoTest, NumbersHaveSeventeenDigitsWhateverTheirSize) {
  TempDir dir;
  TestImage::Geographic(3, 3, 1.0L / 3, 0, 1).WriteTo(dir / "a.img");
  const CliRun run = Cli({"info", "--json", dir / "a.img"});
  EXPECT_NE(run.out.find("\"north\":0.33333333333348492"), std::string::npos) << run.out;
}

TEST(InfoTest, ErrorsAndUsage) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out_has, err_has;
  } cases[] = {
      {{"info", dir / "missing.img"},
       1,
       "",
       "quorvel-cli: " + dir / "missing.img" + ": File not found: No such file or directory\n"},
      {{"info", dir / "missing.img", dir / "other.img"},
       1,
       "",
       "quorvel-cli: " + dir / "other.img" + ": File not found: No such file or directory\n"},
      // A JSON-lines consumer gets one line per image, also for one that cannot be read.
      {{"info", "--json", dir / "missing.img"},
       1,
       "{\"file\":" + JsonString(dir / "missing.img") +
           ",\"error\":\"File not found: No such file or directory\"}\n",
       "File not found"},
      {{"info"}, 2, "", "quorvel-cli: info needs at least one image\nTry 'quorvel-cli --help'\n"},
      {{"info", "--xml", "a"}, 2, "", "unknown option --xml"},
      {{}, 2, "", "quorvel-cli: no command given\nTry 'quorvel-cli --help'\n"},
      {{"frobnicate"}, 2, "", "unknown command frobnicate"},
      {{"convert", "a"}, 2, "", "convert needs an image and an output path"},
      {{"convert", "--out-dir"}, 2, "", "--out-dir needs a value"},
      {{"convert", "--out-dir=", "a"}, 2, "", "--out-dir needs a folder"},
      {{"convert", "--jobs", "0", "--out-dir", "o", "a"}, 2, "", "--jobs needs a number from 1 to 1024"},
      {{"convert", "--report", "r.txt", "a", "b"}, 2, "", "--report needs a file ending in .csv or .json"},
      {{"convert", "--recursive", "a", "b"}, 2, "", "--recursive needs --out-dir"},
      {{"convert", "--format", "gtiff", "--compress", "brotli", "a", "b"},
       2,
       "",
       "quorvel-cli: --compress takes deflate, zstd, lzw or none, not brotli\n"},
      {{"--version"}, 0, "quorvel-cli 0.1.0\n", ""},
      {{"info", "--help"}, 0, "Usage: quorvel-cli info", ""},
      // After "--" every argument is a name, also one that looks like an option.
      {{"info", "--", "--json"}, 1, "", "quorvel-cli: --json: File not found"},
      {{"info", "--", "--help"}, 1, "", "quorvel-cli: --help: File not found"},
      {{"convert", "--", "-in.img", "-out"}, 1, "", "quorvel-cli: -in.img: File not found"},
  };
  for (const auto& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.out.find(c.out_has), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
    if (c.status == 2) {  // one line of what is wrong, and where to read more: not the whole help
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
      EXPECT_TRUE(run.err.ends_with("\nTry 'quorvel-cli --help'\n")) << run.err;
    }
  }
}

TEST(JsonStringTest, EscapesWhatJsonNeeds) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\nline\x01", "\"tab\\u0009here\\u000aline\\u0001\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8D", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8D\""},
      {"latin1 \xE9t\xE9", "\"latin1 \xEF\xBF\xBDt\xEF\xBF\xBD\""},
      {"overlong \xC0\xAF, surrogate \xED\xA0\x80",
       "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD, surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.in), c.out);
    // The parser refuses malformed UTF-8 as well as bad syntax, so this is a second check that
    // does not rest on the expected strings above.
    EXPECT_TRUE(Json::accept(JsonString(c.in))) << c.in;
  }
}

// The real program, end to end: both files byte for byte, the formula on standard output.
TEST(ConvertProgramTest, ConvertsOneImage) {
  TempDir dir;
  TestImage image = TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L);
  // The values lie around the lowest valid one: 0 is missing and 1 is too low, so the output has 0
  // for both, while 2 and higher are copied unchanged.
  image.pixels = std::vector<std::uint8_t>{0, 1, 2, 3, 100, 200, 254, 255, 7, 8, 9, 10};
  image.WriteTo(dir / "in.img");
  const CliRun run = Program({"convert", "--legacy", dir / "in.img", dir / "out.bil"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "([out.bil] * 0.00390625) + -0.3203125\n");
  EXPECT_EQ(run.err, "");
  // In the legacy header the pixel size is the span between outer centres over the number of
  // pixels, not the step of 0.5: XDIM is 3 x 0.5 / 4 = 0.3750 and YDIM is 2 x 0.5 / 3 = 0.3333.
  // Its lines end in CR LF, hence the comparison of whole bytes.
  const std::vector<std::uint8_t> header = ReadFileBytes(dir / "out.hdr");
  EXPECT_EQ(
      std::string(header.begin(), header.end()),
      "BYTEORDER     I\r\nLAYOUT        BIL\r\nNROWS         3\r\nNCOLS         4\r\nNBANDS        1\r\n"
      "NBITS         8\r\nBANDROWBYTES         4\r\nTOTALROWBYTES        4\r\nBANDGAPBYTES         0\r\n"
      "NODATA        -999999999\r\nULXMAP        20.0000\r\nULYMAP        45.0000\r\n"
      "XDIM          0.3750\r\nYDIM          0.3333\r\n");
  EXPECT_EQ(ReadFileBytes(dir / "out.bil"),
            (std::vector<std::uint8_t>{0, 0, 2, 3, 100, 200, 254, 255, 7, 8, 9, 10}));

  TestImage invalid = image;
  invalid.kind = 99;
  invalid.WriteTo(dir / "invalid.img");
  const CliRun refused = Program({"convert", dir / "invalid.img", dir / "x"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "quorvel-cli: " + dir / "invalid.img" + ": not a valid image: unknown image kind 99\n");
  // The image is refused before a header is written, so a failed run does not leave one that looks
  // like a result.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.hdr"));
}

// Good and failing images alternate, so a batch that stopped at the first failure would miss
// third.data.img. One failure is enough for status 1, and the closing counts must add up to the
// five images given.
TEST(ConvertProgramTest, ABatchGoesOnAfterAFailingImage) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out");
  TestImage::Geographic(2, 2, 10, 10, 1).WriteTo(dir / "first.img");
  TestImage bad = TestImage::Geographic(2, 2, 10, 10, 1);
  // The header and 3 of the 2 x 2 = 4 pixel bytes: valid to look at, and failing only once the
  // pixels are copied.
  bad.file_size = 512 + 3;
  bad.WriteTo(dir / "second.img");
  TestImage third = TestImage::Geographic(2, 3, 10, 10, 1);
  third.kind = 0;
  third.WriteTo(dir / "third.data.img");
  TestImage invalid = third;
  invalid.projection_code = 1;
  invalid.WriteTo(dir / "fourth");

  const CliRun run =
      Program({"convert", "--legacy", "--out-dir", dir / "out", dir / "first.img", dir / "second.img",
               dir / "missing.img", dir / "third.data.img", dir / "fourth"});
  EXPECT_EQ(run.status, 1);
  // In a batch each formula has its image's path in front, unlike the bare formula of a single
  // conversion. Only the last extension is replaced, so third.data.img becomes third.data.bil.
  EXPECT_EQ(run.out, dir / "first.img: ([first.bil] * 0.00390625) + -0.3203125\n" +
                         dir / "third.data.img: ([third.data.bil] * 1) + 0\n");
  EXPECT_EQ(run.err, "quorvel-cli: " +
                         dir /
                             "second.img: Read beyond end of file: the file ends after 3 of its "
                             "4 pixel bytes\n" +
                         "quorvel-cli: " + dir / "missing.img: File not found: No such file or directory\n" +
                         "quorvel-cli: " + dir / "fourth: not a valid image: unknown projection code 1\n" +
                         "2 converted, 3 failed, 0 skipped\n");
  EXPECT_EQ(ReadFileBytes(dir / "out/first.bil").size(), 4u);
  // With --legacy the raster of the cut image stays behind with the 3 bytes that could be read.
  EXPECT_EQ(ReadFileBytes(dir / "out/second.bil").size(), 3u);
  EXPECT_EQ(ReadFileBytes(dir / "out/third.data.bil").size(), 6u);
  EXPECT_FALSE(std::filesystem::exists(dir / "out/fourth.hdr"));
}

// Output names come from the file name without its folder, so a/x.img and b/x.img both lead to
// out/x.bil. The first keeps it and the second fails with a message naming both paths.
TEST(ConvertProgramTest, ABatchNeverWritesTwoImagesToOneRaster) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  std::filesystem::create_directories(dir / "out");
  TestImage::Geographic(2, 2, 10, 10, 1).WriteTo(dir / "a/x.img");
  TestImage::Geographic(3, 3, 10, 10, 1).WriteTo(dir / "b/x.img");
  const CliRun run = Program({"convert", "--out-dir", dir / "out", dir / "a/x.img", dir / "b/x.img"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quorvel-cli: " + dir / "b/x.img: Cannot create file " +
                         dir / "out/x.bil: another image of this batch was converted there\n" +
                         "1 converted, 1 failed, 0 skipped\n");
  // The raster is still the first image's: 2 x 2 = 4 bytes, where the second would have given 9.
  EXPECT_EQ(ReadFileBytes(dir / "out/x.bil").size(), 4u);
}

// An interruption in the middle of the pixels: the program ends by the signal, as it would have without the
// clean-up, and leaves the folder as it was, the earlier output included. The signal is sent while the
// program is held still with its raster's temporary file begun and not complete (in-order writes: shorter
// than the whole means unfinished), so it is pending before the copy's next block.
TEST(ConvertProgramTest, AnInterruptedConversionLeavesNothingBehind) {
  TempDir dir;
  constexpr std::uintmax_t kRaster = std::uintmax_t{16384} * 16384;
  {
    // 256 MiB of pixels that the file system need not store.
    TestImage image = TestImage::Geographic(16384, 16384, 60, 0, 0.001L);
    image.pixels = std::vector<std::uint8_t>{};
    image.WriteTo(dir / "in.img");
    std::filesystem::resize_file(dir / "in.img", 512 + kRaster);
  }
  testing::WriteFileText(dir / "out.bil", "earlier raster");
  // The raster's temporary file, begun and not complete.
  const auto copying = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(entry.path(), error);
      if (entry.path().filename().string().starts_with(".out.bil.") && !error && size > 0 && size < kRaster)
        return true;
    }
    return false;
  };
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // The copy of 256 MiB takes a few tenths of a second: on a loaded machine it may end before the test
    // has seen it under way. Such a run is no interruption; it is tried again with the earlier raster back.
    bool sent = false;
    testing::ProgramRun run;
    for (int attempt = 0; attempt < 5 && !sent; ++attempt) {
      testing::WriteFileText(dir / "out.bil", "earlier raster");
      std::filesystem::remove(dir / "out.hdr");
      std::filesystem::remove(dir / "out.prj");
      run =
          testing::RunProgram(QUORVEL_CLI_PATH, {"convert", dir / "in.img", dir / "out.bil"}, {},
                              [&](int pid) { sent = testing::SignalWhenReady(pid, signal_number, copying); });
    }
    ASSERT_TRUE(sent) << "the conversion ended (status " << run.status
                      << ") before it was seen copying, five times: " << run.err;
    EXPECT_EQ(run.status, 128 + signal_number) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.img", "out.bil"}));
    EXPECT_EQ(testing::ReadFileText(dir / "out.bil"), "earlier raster");
  }
}

// The typical images of three projections have their corners off the map: the standard form places their
// pixels from the header alone, --legacy fails as it always did, and info says which corner is off the map.
TEST(ConvertProgramTest, ImagesWithCornersOffTheMapConvertInTheStandardForm) {
  TempDir dir;
  // Builds a header from a list of reals, where the first element becomes R1. Reals beyond the
  // list keep the values of a default TestImage.
  const auto make = [&](const std::string& name, int code, std::int16_t rows, std::int16_t cols,
                        const std::vector<long double>& r) {
    TestImage image;
    image.kind = 0;
    image.projection_code = static_cast<std::uint8_t>(code);
    image.rows = rows;
    image.cols = cols;
    for (std::size_t i = 0; i < r.size(); ++i) image.Real(static_cast<int>(i) + 1, r[i]);
    image.WriteTo(dir / name);
  };
  make("goode.img", 9, 37, 73, {0, 0, 36, 18, 550000, 550000});
  make("disc.img", 5, 41, 41, {0, 0, 20, 20, 0.45L, 0.45L});  // the full disc, corners in space
  make("hemisphere.img", 6, 41, 41, {0, 20, 20, 20, 600000, 600000});
  const struct {
    const char* image;
    int legacy_status;
    std::string legacy_out, legacy_err, ulxmap, corner;
  } cases[] = {
      {"goode.img", 1, "", "quorvel-cli: @/goode.img: Corner pixel at row 0, column 0 is outside the map\n",
       "-19800000", "corner (row 0, column 0): off the map (outside the projection's map)"},
      // Its corners lie in space just beyond the Earth's edge, where the routine gives meaningless finite
      // coordinates: the legacy form writes bounds from them.
      {"disc.img", 0, "([legacy.bil] * 1) + 0\n", "", "-5621227.38772", ""},
      {"hemisphere.img", 1, "",
       "Error in lamaz_inverse\nquorvel-cli: @/hemisphere.img: Error in lamaz_inverse\n", "-12000000",
       "corner (row 0, column 0): off the map (outside the projection's map)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const CliRun legacy = Program({"convert", "--legacy", dir / c.image, dir / "legacy.bil"});
    EXPECT_EQ(legacy.status, c.legacy_status);
    EXPECT_EQ(legacy.out, c.legacy_out);
    std::string legacy_err = c.legacy_err;
    // An '@' in the expected message stands for the temporary folder and is replaced here by its
    // path.
    if (const auto at = legacy_err.find('@'); at != std::string::npos) legacy_err.replace(at, 1, dir.path());
    EXPECT_EQ(legacy.err, legacy_err);
    // remove tells whether the file was there, so one call both checks that a header exists
    // exactly when the legacy form succeeded and clears it away for the next case.
    EXPECT_EQ(std::filesystem::remove(dir / "legacy.hdr"), c.legacy_status == 0);

    const CliRun standard = Program({"convert", dir / c.image, dir / "out.bil"});
    EXPECT_EQ(standard.status, 0) << standard.err;
    EXPECT_EQ(standard.out, "([out.bil] * 1) + 0\n");
    EXPECT_EQ(standard.err, "");
    // ULXMAP is the centre of column 0, counted from the centre column R3 in steps of the pixel
    // size: (0 - 36) x 550000 = -19800000 for goode.img and (0 - 20) x 600000 = -12000000 for
    // hemisphere.img. No corner has to be turned into a longitude, so this works off the map as
    // well.
    EXPECT_NE(testing::ReadFileText(dir / "out.hdr").find("ULXMAP        " + c.ulxmap), std::string::npos)
        << testing::ReadFileText(dir / "out.hdr");
    EXPECT_TRUE(std::filesystem::exists(dir / "out.prj"));

    const CliRun info = Program({"info", dir / c.image});
    EXPECT_EQ(info.status, 0) << info.err;
    // A case with an empty corner text skips the corner and bounds checks; disc.img is that case.
    if (!c.corner.empty()) {
      EXPECT_NE(info.out.find(c.corner), std::string::npos) << info.out;
      EXPECT_NE(info.out.find("bounds:           none: "), std::string::npos) << info.out;
    }
    EXPECT_NE(info.out.find("transform:        x = "), std::string::npos) << info.out;
  }
}

TEST(InfoTest, JsonGivesTheCoordinateSystemAndTransform) {
  TempDir dir;
  TestImage::Geographic(5, 10, 10.0L, 20.0L, 0.5L).WriteTo(dir / "grid.img");
  TestImage no_crs = TestImage::Geographic(5, 10, 10.0L, 20.0L, 0.5L);
  no_crs.projection_code = 5;
  // R1 is the latitude offset of a geostationary view, and one that is not 0 leaves the image
  // without a coordinate system.
  no_crs.Real(1, 0.5L).Real(5, 0.001L).Real(6, 0.001L);
  no_crs.WriteTo(dir / "offset.img");
  const CliRun run = Cli({"info", "--json", dir / "grid.img", dir / "offset.img"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  // The transform lists x origin, x per column, x per row, y origin, y per column, y per row. The
  // centre of pixel (0, 0) is half a step in: 19.75 + 0.5 x 0.5 = 20 and 10.25 - 0.5 x 0.5 = 10,
  // the image's own origin.
  const Json grid = Json::parse(line);
  EXPECT_EQ(grid["crs"]["name"], "WGS 84");
  EXPECT_EQ(grid["crs"]["proj"], "+proj=longlat +datum=WGS84 +no_defs +type=crs");
  EXPECT_TRUE(grid["crs"]["wkt"].get<std::string>().starts_with("GEOGCS[\"GCS_WGS_1984\""));
  // The outer corner of pixel (0, 0): half a pixel west and north of its centre.
  EXPECT_EQ(grid["transform"], Json::array({19.75, 0.5, 0, 10.25, 0, -0.5}));
  ASSERT_TRUE(std::getline(lines, line));
  const Json offset = Json::parse(line);
  // Both keys are present and null here, since the image is valid but has no system to give.
  EXPECT_TRUE(offset["crs"].is_null());
  EXPECT_TRUE(offset["transform"].is_null());
}

TEST(ConvertProgramTest, AnImageWithoutCoordinateSystemConvertsWithAWarning) {
  TempDir dir;
  TestImage image = TestImage::Geographic(2, 3, 10.0L, 20.0L, 0.5L);
  image.projection_code = 5;
  image.Real(1, 0.5L);
  image.WriteTo(dir / "offset.img");
  // A .prj from an earlier output is planted beside the raster. Left there, it would give the new
  // raster a coordinate system it does not have, so the conversion must remove it.
  testing::WriteFileText(dir / "out.prj", "an earlier output's");
  const CliRun run = Program({"convert", dir / "offset.img", dir / "out.bil"});
  // Lacking a coordinate system is a warning: the raster and header are written and the status
  // stays 0.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "([out.bil] * 0.00390625) + -0.3203125\n");
  EXPECT_EQ(run.err,
            "quorvel-cli: " + dir / "offset.img" +
                ": warning: no coordinate system: the geostationary view has a latitude offset R1 of "
                "0.5; the header places pixels by row and column only, and no .prj is written\n");
  // The listing shows that the planted out.prj is gone and that no temporary file remains.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"offset.img", "out.bil", "out.hdr"}));
}

}  // namespace
}  // namespace quorvel
