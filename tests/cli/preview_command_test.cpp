// quorvel-cli preview and convert --preview, end to end through the real program; the pictures are read back
// with libpng.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "convert/IdaImg.h"
#include "preview/palettes.h"
#include "preview/picture.h"
#include "preview/preview.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/png_reader.h"
#include "tests/support/program_run.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::ReadFileBytes;
using testing::ReadPng;
using testing::RunProgram;
using testing::TempDir;
using testing::TestImage;
namespace fs = std::filesystem;

testing::ProgramRun Program(const std::vector<std::string>& args) {
  return RunProgram(QUORVEL_CLI_PATH, args);
}

// The width of the picture itself: the canvas less the legend strip.
int PictureWidth(const std::string& png) {
  return ReadPng(png).width - kLegendWidth;
}

TEST(PreviewCommandTest, PicturesBesideTheImagesOrInAFolder) {
  TempDir dir;
  fs::create_directory(dir / "out");
  TestImage::Geographic(50, 100, 10, 10, 1).WriteTo(dir / "wide.img");
  TestImage::Geographic(30, 10, 10, 10, 1).WriteTo(dir / "tall.data.img");

  const auto beside = Program({"preview", "--size", "64", dir / "wide.img", dir / "tall.data.img"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(beside.out, dir / "wide.png\n" + dir / "tall.data.png\n");
  EXPECT_EQ(beside.err, "");
  const testing::PngPicture wide = ReadPng(dir / "wide.png");
  EXPECT_EQ(wide.width, 64 + kLegendWidth);
  EXPECT_EQ(wide.height, kLeastPreviewHeight);
  EXPECT_EQ(wide.At(63, 31).alpha, 255);  // the picture is 64 x 32
  EXPECT_EQ(wide.At(63, 32).alpha, 0);
  EXPECT_EQ(PictureWidth(dir / "tall.data.png"), 21);  // 10 / 30 of 64, rounded

  const auto in_folder = Program({"preview", "--out-dir", dir / "out", dir / "wide.img"});
  EXPECT_EQ(in_folder.status, 0) << in_folder.err;
  EXPECT_EQ(in_folder.out, dir / "out/wide.png\n");
  EXPECT_EQ(PictureWidth(dir / "out/wide.png"), kDefaultPreviewSize);
}

TEST(PreviewCommandTest, GoesOnAfterAFailingImageAndNeverDrawsTwiceToOnePicture) {
  TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "out");
  TestImage::Geographic(2, 2, 10, 10, 1).WriteTo(dir / "a/x.img");
  TestImage::Geographic(3, 3, 10, 10, 1).WriteTo(dir / "b/x.img");
  TestImage cut = TestImage::Geographic(2, 2, 10, 10, 1);
  cut.file_size = 512 + 3;
  cut.WriteTo(dir / "short.img");
  const auto run = Program({"preview", "--out-dir", dir / "out", dir / "a/x.img", dir / "short.img",
                            dir / "b/x.img", dir / "missing.img"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, dir / "out/x.png\n");
  EXPECT_EQ(run.err, "quorvel-cli: " +
                         dir /
                             "short.img: Read beyond end of file: the file ends after 3 of its 4 "
                             "pixel bytes\nquorvel-cli: " +
                         dir / "b/x.img: Cannot create file " +
                         dir / "out/x.png: another image of this run was drawn there\nquorvel-cli: " +
                         dir / "missing.img: File not found: No such file or directory\n");
  EXPECT_EQ(ReadPng(dir / "out/x.png").At(300, 300).alpha, 255);  // a/x.img's valid pixel, byte 3
  EXPECT_FALSE(fs::exists(dir / "out/short.png"));
}

TEST(PreviewCommandTest, WrongCommandLinesAreUsageErrors) {
  TempDir dir;
  TestImage::Geographic(2, 2, 10, 10, 1).WriteTo(dir / "a.img");
  const std::vector<std::string> lines[] = {
      {"preview"},
      {"preview", "--size", "15", dir / "a.img"},
      {"preview", "--size", "4097", dir / "a.img"},
      {"preview", "--size", "64px", dir / "a.img"},
      {"preview", "--size", "-64", dir / "a.img"},
      {"preview", dir / "a.img", "--size"},
      {"preview", dir / "a.img", "--out-dir"},
      {"preview", "--colour", dir / "a.img"},
      {"convert", "--preview", dir / "a.img"},
  };
  for (const auto& line : lines) {
    const auto run = Program(line);
    EXPECT_EQ(run.status, 2) << line.back();
    EXPECT_TRUE(run.err.ends_with("\nTry 'quorvel-cli --help'\n")) << run.err;
    EXPECT_EQ(run.err.find("Usage:"), std::string::npos) << line.back();
  }
  EXPECT_FALSE(fs::exists(dir / "a.png"));

  // --range says what is wrong with it.
  const struct {
    std::string value, message;
  } ranges[] = {
      {"5,1", "--range needs LOW below HIGH, not 5,1"},
      {"0.5,0.5", "--range needs LOW below HIGH, not 0.5,0.5"},
      {"nan,1", "--range takes auto, valid or LOW,HIGH, two numbers such as -0.2,0.8, not nan,1"},
      {"0,inf", "--range takes auto, valid or LOW,HIGH, two numbers such as -0.2,0.8, not 0,inf"},
      {"low,high", "--range takes auto, valid or LOW,HIGH, two numbers such as -0.2,0.8, not low,high"},
      {"0.1", "--range takes auto, valid or LOW,HIGH, two numbers such as -0.2,0.8, not 0.1"},
      {"0.1,", "--range takes auto, valid or LOW,HIGH, two numbers such as -0.2,0.8, not 0.1,"},
      {"0,1,2", "--range takes auto, valid or LOW,HIGH, two numbers such as -0.2,0.8, not 0,1,2"},
      {"Auto", "--range takes auto, valid or LOW,HIGH, two numbers such as -0.2,0.8, not Auto"},
  };
  for (const auto& r : ranges) {
    const auto run = Program({"preview", "--range", r.value, dir / "a.img"});
    EXPECT_EQ(run.status, 2) << r.value;
    EXPECT_EQ(run.err, "quorvel-cli: " + r.message + "\nTry 'quorvel-cli --help'\n");
  }
  EXPECT_FALSE(fs::exists(dir / "a.png"));
}

// --range auto, kind 200's default: the ramp spans the 2nd to the 98th percentile of the valid values, as
// numpy finds them from the same values, to the bit; each picture pixel (one image pixel each) has the ramp's
// colour of its value's place in that range, clamped, and the missing and invalid pixels the colour of no
// value.
TEST(PreviewCommandTest, TheRangeOfTheValuesIsNumpysPercentiles) {
  const testing::Reader numpy{"numpy",
                              "/usr/bin/python3",
                              {"-c", "import numpy"},
                              "Run `make test`, which installs it, or `apt-get install python3-numpy`"};
  if (testing::ReaderMissing(numpy)) return;
  TempDir dir;
  // Kind 200, 0.1 mm a byte from -2 mm: rain of 0 to 7.6 mm, one pixel in 50 a storm of 13 to 22.6 mm, in a
  // valid range of -2 to 23.3 mm; byte 254 missing, 255 invalid.
  TestImage image = TestImage::Geographic(24, 40, 10.0L, 20.0L, 0.1L);
  image.kind = 200;
  image.slope = testing::Six(0.1L);
  image.intercept = testing::Six(-2.0L);
  image.decimals = 1;
  std::vector<std::uint8_t> pixels(24 * 40);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>((i * i * 7 + i * 13) % 97 + (i % 50 == 0 ? 150 : 20));
  pixels[5] = 254;
  pixels[77] = 255;
  image.pixels = pixels;
  image.WriteTo(dir / "rain.img");

  // The physical values as the program computes them (R values of six bytes, read back), to numpy.
  ByteCounts counts{};
  std::string bytes_text;
  for (const std::uint8_t b : pixels) {
    if (b >= 254) continue;
    ++counts[b];
    bytes_text += std::to_string(b) + " ";
  }
  TIdaImg header(nullptr);
  header.Load(dir / "rain.img", TIdaImg::CornerSteps::kSkip);
  const long double slope = header.Slope(), intercept = header.Intercept();
  const std::optional<ValueRange> range = AutoRangeOfBytes(counts, slope, intercept);
  ASSERT_TRUE(range);
  std::string values_text;
  char number[64];
  for (const std::uint8_t b : pixels) {
    if (b >= 254) continue;
    std::snprintf(number, sizeof number, "%.17g ", static_cast<double>(slope * b + intercept));
    values_text += number;
  }
  testing::WriteFileText(dir / "values.txt", values_text);
  const auto numpy_run = RunProgram(
      "/usr/bin/python3", {"-c",
                           "import sys, numpy\n"
                           "v = numpy.array([float(t) for t in open(sys.argv[1]).read().split()])\n"
                           "print(' '.join(float(p).hex() for p in numpy.percentile(v, [2, 98])))\n",
                           dir / "values.txt"});
  ASSERT_EQ(numpy_run.status, 0) << numpy_run.err;
  // Compared as doubles, to the bit (Python's hexadecimal floats, which strtod reads).
  std::istringstream percentiles(numpy_run.out);
  std::string low_text, high_text;
  percentiles >> low_text >> high_text;
  EXPECT_EQ(std::strtod(low_text.c_str(), nullptr), static_cast<double>(range->low)) << numpy_run.out;
  EXPECT_EQ(std::strtod(high_text.c_str(), nullptr), static_cast<double>(range->high)) << numpy_run.out;

  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--range", "auto"}}) {
    std::vector<std::string> args = {"preview", "--size", "40", "--out-dir", dir / "out"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir / "rain.img");
    const auto run = Program(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const testing::PngPicture png = ReadPng(dir / "out/rain.png");
    ASSERT_EQ(png.width, 40 + kLegendWidth);
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 40; ++x) {
        const std::uint8_t b = pixels[static_cast<std::size_t>(y * 40 + x)];
        const testing::Rgba& p = png.At(x, y);
        ASSERT_EQ(p.alpha, 255) << x << ", " << y;
        const auto is = [&](Rgb c) { return p.red == c.red && p.green == c.green && p.blue == c.blue; };
        if (b >= 254) {
          ASSERT_TRUE(is(kMissingColour)) << x << ", " << y;
          continue;
        }
        // The picture folds the calibration into the ramp position once, which may round a place that
        // lies on the boundary of two entries to either.
        const int k = RampIndex(RampPosition(static_cast<double>(slope * b + intercept), *range));
        ASSERT_TRUE(is(ViridisColour(k)) || is(ViridisColour(std::max(k - 1, 0))) ||
                    is(ViridisColour(std::min(k + 1, 255))))
            << x << ", " << y << ": byte " << int{b} << ", entry " << k;
      }
    }
  }
  // --range valid draws the picture of before: missing pixels transparent.
  ASSERT_EQ(Program({"preview", "--range", "valid", "--out-dir", dir / "valid", dir / "rain.img"}).status, 0);
  EXPECT_EQ(ReadPng(dir / "valid/rain.png").At(5 * 512 / 40, 0).alpha, 0);
}

// preview --out-dir makes its folder as convert --out-dir does, and says why when it cannot.
TEST(PreviewCommandTest, TheOutputFolderIsMadeWhenMissing) {
  TempDir dir;
  TestImage::Geographic(2, 2, 10, 10, 1).WriteTo(dir / "a.img");
  testing::WriteFileText(dir / "file", "not a folder");
  const auto made = Program({"preview", "--out-dir", dir / "new/deeper", dir / "a.img"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, dir / "new/deeper/a.png\n");
  EXPECT_TRUE(fs::exists(dir / "new/deeper/a.png"));
  const auto refused = Program({"preview", "--out-dir", dir / "file/out", dir / "a.img"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "quorvel-cli: Cannot create folder " + dir / "file/out: Not a directory\n");
}

TEST(PreviewCommandTest, ConvertDrawsThePictureBesideEachOutput) {
  TempDir dir;
  fs::create_directory(dir / "out");
  TestImage::Geographic(3, 4, 45.0L, 20.0L, 0.5L).WriteTo(dir / "in.img");
  TestImage::Geographic(4, 3, 45.0L, 20.0L, 0.5L).WriteTo(dir / "other.img");

  const auto single = Program({"convert", "--preview", dir / "in.img", dir / "result.bil"});
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.out, "([result.bil] * 0.00390625) + -0.3203125\n");  // the formula alone, as without it
  EXPECT_EQ(PictureWidth(dir / "result.png"), kDefaultPreviewSize);

  const auto batch = Program({"convert", "--out-dir", dir / "out", "--preview", "--report",
                              dir / "report.csv", dir / "in.img", dir / "other.img"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(fs::exists(dir / "out/in.png") && fs::exists(dir / "out/other.png"), true);
  EXPECT_EQ(PictureWidth(dir / "out/other.png"), 384);  // 3 / 4 of 512
  // The report lists the picture among each image's files.
  const std::string report = testing::ReadFileText(dir / "report.csv");
  EXPECT_NE(report.find(dir / "out/in.prj;" + dir / "out/in.png,converted"), std::string::npos) << report;

  // A run that skips complete images wants the picture whole: one cut short is drawn again.
  const auto whole = ReadFileBytes(dir / "out/other.png");
  testing::WriteFileBytes(dir / "out/other.png", std::vector<std::uint8_t>(whole.begin(), whole.end() - 12));
  const auto resumed = Program({"convert", "--out-dir", dir / "out", "--preview", "--skip-existing",
                                dir / "in.img", dir / "other.img"});
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(ReadFileBytes(dir / "out/other.png"), whole);
  EXPECT_NE(resumed.err.find("1 converted, 0 failed, 1 skipped"), std::string::npos) << resumed.err;

  const auto without = Program({"convert", dir / "other.img", dir / "plain.bil"});
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_FALSE(fs::exists(dir / "plain.png"));
}

// A picture places no pixel on the earth, so it needs no corner: images whose corners are off their map (a
// whole world, a view beyond its hemisphere) are drawn alone and beside their standard conversion, with no
// word on standard error (not even the Lambert azimuthal routine's own line).
TEST(PreviewCommandTest, ImagesWhoseCornersAreOffTheirMapAreDrawn) {
  const struct {
    const char* what;
    const char* hostile;  // the image, of the hostile list
  } cases[] = {
      {"a Goode world, its corners beyond the poles", "goode-above-the-map"},
      {"a Goode map with a corner in an interruption", "goode-interruption"},
      {"a Lambert azimuthal view beyond its hemisphere", "lamaz-outside-disc"},
      {"a Hammer world, its corners outside the map", "hammer-outside-disc"},
      {"a geostationary view with a corner off the earth", "geostationary-off-earth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::Hostile(c.hostile).WriteTo(dir / "world.img");
    const auto drawn = Program({"preview", dir / "world.img"});
    EXPECT_EQ(drawn.status, 0);
    EXPECT_EQ(drawn.out, dir / "world.png\n");
    EXPECT_EQ(drawn.err, "");
    EXPECT_EQ(PictureWidth(dir / "world.png"), kDefaultPreviewSize);  // 8 columns by 6 rows

    const auto converted = Program({"convert", "--preview", dir / "world.img", dir / "out.bil"});
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(converted.err, "");
    for (const char* file : {"out.hdr", "out.bil", "out.prj"}) EXPECT_TRUE(fs::exists(dir / file)) << file;
    EXPECT_EQ(ReadFileBytes(dir / "out.png"), ReadFileBytes(dir / "world.png"));
  }
}

// The legend's text is set in the font inside the program with every rendering option chosen by the program:
// a picture has the same bytes whatever fonts the machine has and however its fontconfig and FreeType are set
// up. Each setting runs the program afresh, since both read their settings once a process.
TEST(PreviewCommandTest, TheLegendDependsOnNoFontSettingOfTheMachine) {
  TempDir dir;
  TestImage image = TestImage::Geographic(30, 40, 10.0L, 20.0L, 0.5L);
  image.title = "Legend 0123456789 \xC9t\xE9";  // Latin-1 in the header
  image.WriteTo(dir / "image.img");
  const std::string header =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
  // No font at all.
  testing::WriteFileText(dir / "empty.conf", header + "</fontconfig>\n");
  // The machine's fonts, sans-serif another face (Liberation Sans, installed for the window), drawn without
  // antialiasing and fully hinted.
  testing::WriteFileText(
      dir / "other.conf",
      header +
          "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
          "  <match target=\"pattern\"><test name=\"family\"><string>sans-serif</string></test>\n"
          "    <edit name=\"family\" mode=\"prepend\" binding=\"strong\">"
          "<string>Liberation Sans</string></edit></match>\n"
          "  <match target=\"font\"><edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit>\n"
          "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintfull</const></edit></match>\n"
          "</fontconfig>\n");
  const auto draw = [&](const std::string& folder, const std::vector<std::string>& environment) {
    std::vector<std::string> args = environment;
    args.insert(args.end(),
                {QUORVEL_CLI_PATH, "preview", "--size", "64", "--out-dir", dir / folder, dir / "image.img"});
    const auto run = RunProgram("/usr/bin/env", args);
    EXPECT_EQ(run.status, 0) << folder << ": " << run.err;
    return ReadFileBytes(dir / (folder + "/image.png"));
  };
  const std::vector<std::uint8_t> plain = draw("plain", {});
  ASSERT_FALSE(plain.empty());
  const struct {
    const char* folder;
    std::vector<std::string> environment;
  } settings[] = {
      {"no-fonts", {"FONTCONFIG_FILE=" + dir / "empty.conf"}},
      {"other-font", {"FONTCONFIG_FILE=" + dir / "other.conf"}},
      // FreeType's properties from the environment: stem darkening in its automatic hinter.
      {"freetype-properties", {"FREETYPE_PROPERTIES=autofitter:no-stem-darkening=0"}},
  };
  for (const auto& setting : settings) {
    EXPECT_TRUE(draw(setting.folder, setting.environment) == plain) << setting.folder << " drew other bytes";
  }
}

}  // namespace
}  // namespace quorvel
