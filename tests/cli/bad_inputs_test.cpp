// Hostile inputs and faults on disk, each an end-to-end run of the real `quorvel-cli convert IMAGE OUTPUT` in
// a folder of its own, in the legacy form, the standard form, the standard form of physical values and the
// GeoTIFF form: the exact message, the exit status, that
// every file that was there before is byte for byte unchanged, and exactly what the run left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/hostile_cubes.h"
#include "tests/support/hostile_images.h"
#include "tests/support/program_run.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zone_files.h"

namespace quorvel {
namespace {

using testing::HostileImages;
using testing::ProgramLimits;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestImage;
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
// Every file and folder under a folder by its relative name (folders end in "/", with no content; a symbolic
// link ends in " ->", its target the content).
using Listing = std::map<std::string, Bytes>;
constexpr char kLinkMark[] = " ->";

Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Listing ListFolder(const std::string& folder) {
  Listing listing;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();  // links not resolved
    if (entry.is_symlink()) {
      listing[name + kLinkMark] = AsBytes(fs::read_symlink(entry.path()).string());
    } else if (entry.is_directory()) {
      listing[name + "/"] = {};
    } else {
      listing[name] = ReadFileBytes(entry.path().string());
    }
  }
  return listing;
}

// "@" stands for the test's folder.
std::string InFolder(const std::string& text, const std::string& folder) {
  std::string out;
  for (char c : text) {
    if (c == '@') {
      out += folder;
    } else {
      out += c;
    }
  }
  return out;
}

// The 14 lines of a BIL header.
std::string HeaderText(const std::string& rows, const std::string& cols, const std::string& ulx,
                       const std::string& uly, const std::string& xdim, const std::string& ydim) {
  std::string text;
  for (const std::string& line :
       {std::string("BYTEORDER     I"), std::string("LAYOUT        BIL"), "NROWS         " + rows,
        "NCOLS         " + cols, std::string("NBANDS        1"), std::string("NBITS         8"),
        "BANDROWBYTES         " + cols, "TOTALROWBYTES        " + cols, std::string("BANDGAPBYTES         0"),
        std::string("NODATA        -999999999"), "ULXMAP        " + ulx, "ULYMAP        " + uly,
        "XDIM          " + xdim, "YDIM          " + ydim}) {
    text += line + "\r\n";
  }
  return text;
}

// How the standard form ends where it does not fail as the legacy form does: it needs no corner, so images
// whose corners are off the map convert.
struct StandardRun {
  int status;
  std::string out, err;              // "@" stands for the folder
  std::vector<std::string> created;  // the names the run adds to the folder
};

struct BadInput {
  const char* what;
  Listing before;             // what the folder holds before the run
  std::string input, output;  // names in the folder
  std::string out, err;       // "@" stands for the folder
  Listing created;            // what the legacy run adds to the folder
  ProgramLimits limits = {};
  // The standard form: when not set, it fails with the same status and messages and leaves the folder
  // exactly as it was.
  std::optional<StandardRun> standard = std::nullopt;
  // The GeoTIFF form converts where the BIL forms fail on a file of their own (a .hdr or .bil name taken,
  // a raster larger than the limit); otherwise it ends as the standard form does.
  bool tif_converts = false;
  // The legacy run's exit status: 0 for a header whose absurd values the legacy form converts all the same.
  int legacy_status = 1;
};

// A message of the standard form as the GeoTIFF form gives it: the output's .hdr or .bil named as its .tif.
std::string AsGeoTiffMessage(std::string text, const std::string& output) {
  const std::string stem = output.substr(0, output.rfind('.'));
  for (const char* extension : {".hdr", ".bil"}) {
    for (std::size_t at; (at = text.find("@/" + stem + extension)) != std::string::npos;)
      text.replace(at + 2 + stem.size(), 4, ".tif");
  }
  const std::string bil_tail = "the header places pixels by row and column only, and no .prj is written";
  if (const std::size_t at = text.find(bil_tail); at != std::string::npos)
    text.replace(at, bil_tail.size(), "the GeoTIFF has no georeferencing");
  return text;
}

void Lay(const std::string& folder, const Listing& listing) {
  for (const auto& [name, bytes] : listing) {
    if (name.ends_with('/')) {
      fs::create_directories(folder + "/" + name);
    } else if (name.ends_with(kLinkMark)) {
      const fs::path link = folder + "/" + name.substr(0, name.size() - std::strlen(kLinkMark));
      fs::create_directories(link.parent_path());
      fs::create_symlink(std::string(bytes.begin(), bytes.end()), link);
    } else {
      fs::create_directories(fs::path(folder + "/" + name).parent_path());
      testing::WriteFileBytes(folder + "/" + name, bytes);
    }
  }
}

// Exactly the files of `expected` in the folder, each with its bytes.
void ExpectFolderHolds(const std::string& folder, const Listing& expected) {
  const Listing after = ListFolder(folder);
  for (const auto& [name, bytes] : expected) {
    const auto found = after.find(name);
    if (found == after.end()) {
      ADD_FAILURE() << name << " is missing";
    } else if (found->second != bytes) {  // no dump of the bytes: a raster may hold millions
      ADD_FAILURE() << name << " holds " << found->second.size() << " bytes, not the " << bytes.size()
                    << " expected, or other ones";
    }
  }
  for (const auto& [name, bytes] : after) {
    if (!expected.count(name)) ADD_FAILURE() << name << " was left behind";
  }
}

// Every row is a failure (exit status 1) of the legacy form that must leave each file it found as it was, or
// an absurd header that it converts all the same; the standard form fails the same way and leaves the folder
// exactly as it was, or converts an image that needs no corner.
TEST(BadInputsTest, EachEndsWithItsMessageAndLeavesWhatItShould) {
  // Each message names the program and the image; "@" stands for the folder.
  const auto in_img = [](const std::string& text) { return "quorvel-cli: @/in.img: " + text + "\n"; };
  const auto not_valid = [&](const std::string& reason) { return in_img("not a valid image: " + reason); };
  // Each hostile image has its row; `hostile` hands out its bytes and keeps the name.
  std::set<std::string> used;
  const auto hostile = [&used](const std::string& name) {
    used.insert(name);
    return testing::Hostile(name).Bytes();
  };

  const Bytes huge_raster{0, 0, 2, 3, 4, 5, 6, 7, 8, 9};  // kind 1: bytes 0 and 1 are missing (0)
  const std::string huge_header = HeaderText("32767", "32767", "0.0000", "60.0000", "0.0010", "0.0010");

  // Larger than one copy block, with a file-size limit in the middle of the second: every pixel before the
  // limit reaches the raster, nothing after it. Cells of 1/128 degree keep the header's numbers exact.
  TestImage large = TestImage::Geographic(1200, 2000, 60, 0, 0.0078125L);
  large.kind = 0;
  const std::uint64_t limit = 1500000;
  const Bytes large_bytes = large.Bytes();
  const Bytes large_raster(large_bytes.begin() + 512, large_bytes.begin() + 512 + static_cast<long>(limit));
  const std::string large_header = HeaderText("1200", "2000", "0.0000", "60.0000", "0.0078", "0.0078");

  const std::string formula = "([out.bil] * 0.00390625) + -0.3203125\n";  // kind 1
  const Bytes small = testing::SmallGeographic().Bytes();
  const std::string small_header = HeaderText("3", "4", "20.0000", "45.0000", "0.3750", "0.3333");
  const Bytes small_raster{0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};  // kind 1: bytes 0 and 1 are missing (0)

  const BadInput cases[] = {
      {"missing file",
       {},
       "missing.img",
       "out.bil",
       "",
       "quorvel-cli: @/missing.img: File not found: No such file or directory\n",
       {}},
      {"a folder as input",
       {{"in.img/", {}}},
       "in.img",
       "out.bil",
       "",
       "quorvel-cli: @/in.img: a folder, not an image: to convert the images in it, use convert --out-dir "
       "DIR @/in.img\n",
       {}},
      {"an empty file",
       {{"in.img", hostile("empty")}},
       "in.img",
       "out.bil",
       "",
       not_valid("the file has 0 bytes, a header needs 512"),
       {}},
      {"a header of 511 bytes",
       {{"in.img", hostile("header-511-bytes")}},
       "in.img",
       "out.bil",
       "",
       not_valid("the file has 511 bytes, a header needs 512"),
       {}},
      {"an unknown kind",
       {{"in.img", hostile("unknown-kind")}},
       "in.img",
       "out.bil",
       "",
       not_valid("unknown image kind 99"),
       {}},
      {"projection code 1",
       {{"in.img", hostile("code-1")}},
       "in.img",
       "out.bil",
       "",
       not_valid("unknown projection code 1"),
       {}},
      {"no rows",
       {{"in.img", hostile("rows-0")}},
       "in.img",
       "out.bil",
       "",
       not_valid("0 rows or columns"),
       {}},
      {"no columns",
       {{"in.img", hostile("cols-0")}},
       "in.img",
       "out.bil",
       "",
       not_valid("0 rows or columns"),
       {}},
      {"negative rows",
       {{"in.img", hostile("rows-negative")}},
       "in.img",
       "out.bil",
       "",
       in_img("Invalid image size: -3 rows, 4 columns"),
       {}},
      {"negative columns",
       {{"in.img", hostile("cols-negative")}},
       "in.img",
       "out.bil",
       "",
       in_img("Invalid image size: 3 rows, -4 columns"),
       {}},
      {"32767 x 32767 over ten pixels",
       {{"in.img", hostile("huge-over-few-pixels")}},
       "in.img",
       "out.bil",
       "",
       in_img("Read beyond end of file: the file ends after 10 of its 1073676289 pixel bytes"),
       {{"out.hdr", AsBytes(huge_header)}, {"out.bil", huge_raster}}},
      {"a file of 531 bytes whose header claims 32767 x 32767 pixels",
       {{"in.img", hostile("huge-claim-531-bytes")}},
       "in.img",
       "out.bil",
       "",
       in_img("Read beyond end of file: the file ends after 19 of its 1073676289 pixel bytes"),
       {{"out.hdr", AsBytes(HeaderText("32767", "32767", "0.0000", "0.0000", "0.0000", "0.0000"))},
        {"out.bil", Bytes(19, 5)}},
       {},
       StandardRun{
           1,
           "",
           "quorvel-cli: @/in.img: warning: no coordinate system: the pixel size R5 or R6 is zero; the "
           "header places pixels by row and column only, and no .prj is written\n" +
               in_img("Read beyond end of file: the file ends after 19 of its 1073676289 pixel bytes"),
           {}}},
      {"equal standard parallels",
       {{"in.img", hostile("lamcc-equal-parallels")}},
       "in.img",
       "out.bil",
       "",
       in_img("Invalid floating point operation"),
       {},
       {},
       StandardRun{
           0,
           formula,
           "quorvel-cli: @/in.img: warning: no coordinate system: the standard parallels are equal or "
           "symmetric about the equator; the header places pixels by row and column only, and no .prj "
           "is written\n",
           {"out.bil", "out.hdr"}}},
      {"a corner off the earth",
       {{"in.img", hostile("geostationary-off-earth")}},
       "in.img",
       "out.bil",
       "",
       in_img("Invalid floating point operation"),
       {},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}}},
      {"a corner outside the Lambert azimuthal disc",
       {{"in.img", hostile("lamaz-outside-disc")}},
       "in.img",
       "out.bil",
       "",  // the projection's own line goes to standard error: standard output carries only formulas
       "Error in lamaz_inverse\n" + in_img("Error in lamaz_inverse"),
       {},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}}},
      {"a corner in an interruption of the Goode map",
       {{"in.img", hostile("goode-interruption")}},
       "in.img",
       "out.bil",
       "",
       in_img("Corner pixel at row 0, column 0 is outside the map"),
       {},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}}},
      {"seven pixels of twelve",
       {{"in.img", hostile("short-pixel-block")}},
       "in.img",
       "out.bil",
       "",
       in_img("Read beyond end of file: the file ends after 7 of its 12 pixel bytes"),
       {{"out.hdr", AsBytes(small_header)}, {"out.bil", Bytes{0, 0, 2, 3, 4, 5, 6}}}},
      {"corners beyond the Goode map's poles",
       {{"in.img", hostile("goode-above-the-map")}},
       "in.img",
       "out.bil",
       "",
       in_img("Corner pixel at row 0, column 0 is outside the map"),
       {},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}}},
      {"corners outside the Hammer map",
       {{"in.img", hostile("hammer-outside-disc")}},
       "in.img",
       "out.bil",
       "",
       in_img("Floating point overflow"),
       {},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}}},
      // Pixels of absurd sizes: the legacy form writes its corners' span (3 and 2 pixels) over the columns
      // and rows, in single precision, or overflows it; the standard form writes the header's sizes.
      {"pixels of 1e13 degrees",
       {{"in.img", hostile("pixels-1e13-degrees")}},
       "in.img",
       "out.bil",
       formula,
       "",
       {{"out.hdr", AsBytes(HeaderText("3", "4", "20.0000", "45.0000", "7.500000133E12", "6.666666902E12"))},
        {"out.bil", small_raster}},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}},
       false,
       0},
      {"pixels of -1e13 degrees",
       {{"in.img", hostile("pixels-minus-1e13-degrees")}},
       "in.img",
       "out.bil",
       formula,
       "",
       {{"out.hdr", AsBytes(HeaderText("3", "4", "-3.000000053E13", "1.999999966E13", "7.500000133E12",
                                       "6.666666902E12"))},
        {"out.bil", small_raster}},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}},
       false,
       0},
      {"pixels of 1e30 degrees",
       {{"in.img", hostile("pixels-1e30-degrees")}},
       "in.img",
       "out.bil",
       formula,
       "",
       {{"out.hdr", AsBytes(HeaderText("3", "4", "20.0000", "45.0000", "7.499999735E29", "6.666666767E29"))},
        {"out.bil", small_raster}},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}},
       false,
       0},
      {"pixels of -1e30 degrees",
       {{"in.img", hostile("pixels-minus-1e30-degrees")}},
       "in.img",
       "out.bil",
       formula,
       "",
       {{"out.hdr", AsBytes(HeaderText("3", "4", "-2.999999894E30", "2.00000003E30", "7.499999735E29",
                                       "6.666666767E29"))},
        {"out.bil", small_raster}},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}},
       false,
       0},
      {"a title of quotes, backslashes, control bytes and bytes beyond ASCII",
       {{"in.img", hostile("title-hostile-bytes")}},
       "in.img",
       "out.bil",
       formula,
       "",
       {{"out.hdr", AsBytes(small_header)}, {"out.bil", small_raster}},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}},
       false,
       0},
      {"pixels of the largest six-byte real",
       {{"in.img", hostile("pixels-largest-real")}},
       "in.img",
       "out.bil",
       "",
       in_img("Floating point overflow"),
       {},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}}},
      {"pixels of minus the largest six-byte real",
       {{"in.img", hostile("pixels-minus-largest-real")}},
       "in.img",
       "out.bil",
       "",
       in_img("Floating point overflow"),
       {},
       {},
       StandardRun{0, formula, "", {"out.bil", "out.hdr", "out.prj"}}},
      {"an output folder that does not exist",
       {{"in.img", small}},
       "in.img",
       "nowhere/out.bil",
       "",
       in_img("Cannot create file @/nowhere/out.hdr: No such file or directory"),
       {}},
      {"an output folder that is a file",
       {{"in.img", small}, {"file", AsBytes("not a folder")}},
       "in.img",
       "file/out.bil",
       "",
       in_img("Cannot create file @/file/out.hdr: Not a directory"),
       {}},
      // (An OUTPUT that is itself a folder is written into, as cp does; here only the raster's name is
      // taken.)
      {"a raster path taken by a folder",
       {{"in.img", small}, {"out.bil/", {}}},
       "in.img",
       "out",
       "",
       in_img("File access denied: @/out.bil: Is a directory"),
       {{"out.hdr", AsBytes(small_header)}},
       {},
       std::nullopt,
       true},
      {"the raster onto the input",
       {{"scene.bil", small}},
       "scene.bil",
       "scene.bil",
       "",
       "quorvel-cli: @/scene.bil: Cannot create file @/scene.bil: it is the input image\n",
       {},
       {},
       std::nullopt,
       true},
      {"the header onto the input",
       {{"scene.hdr", small}},
       "scene.hdr",
       "scene",
       "",
       "quorvel-cli: @/scene.hdr: Cannot create file @/scene.hdr: it is the input image\n",
       {},
       {},
       std::nullopt,
       true},
      {"a write failing in the middle of the raster",
       {{"in.img", large_bytes}},
       "in.img",
       "out.bil",
       "",
       in_img("Disk full: @/out.bil: File too large"),
       {{"out.hdr", AsBytes(large_header)}, {"out.bil", large_raster}},
       {limit},
       std::nullopt,
       true},  // its GeoTIFF compresses to less than the limit: a full disk there is in the GeoTIFF's tests
  };

  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.what);
    {
      SCOPED_TRACE("legacy form");
      TempDir dir;
      Lay(dir.path(), c.before);
      ASSERT_EQ(ListFolder(dir.path()).size(), c.before.size());
      const testing::ProgramRun run = testing::RunProgram(
          QUORVEL_CLI_PATH, {"convert", "--legacy", dir / c.input, dir / c.output}, c.limits);
      EXPECT_EQ(run.status, c.legacy_status);
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(run.err, InFolder(c.err, dir.path()));

      Listing expected = c.before;
      expected.insert(c.created.begin(), c.created.end());
      ExpectFolderHolds(dir.path(), expected);
    }
    {
      SCOPED_TRACE("standard form");
      TempDir dir;
      Lay(dir.path(), c.before);
      const testing::ProgramRun run =
          testing::RunProgram(QUORVEL_CLI_PATH, {"convert", dir / c.input, dir / c.output}, c.limits);
      if (!c.standard) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, InFolder(c.err, dir.path()));
        ExpectFolderHolds(dir.path(), c.before);  // nothing written, not even a temporary file
      } else {
        EXPECT_EQ(run.status, c.standard->status);
        EXPECT_EQ(run.out, c.standard->out);
        EXPECT_EQ(run.err, InFolder(c.standard->err, dir.path()));
        const Listing after = ListFolder(dir.path());
        std::vector<std::string> names;
        for (const auto& [name, bytes] : after) {
          if (!c.before.count(name)) names.push_back(name);
        }
        EXPECT_EQ(names, c.standard->created);
      }
    }
    // Physical values in the BIL end as the standard form; the GeoTIFF as well, its own file named.
    for (const bool geotiff : {false, true}) {
      SCOPED_TRACE(geotiff ? "GeoTIFF form" : "physical values");
      TempDir dir;
      Lay(dir.path(), c.before);
      std::vector<std::string> args{"convert", "--values", "physical", dir / c.input, dir / c.output};
      if (geotiff) args = {"convert", "--format", "gtiff", dir / c.input, dir / c.output};
      const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, args, c.limits);
      const auto as_form = [&](const std::string& text) {
        return InFolder(geotiff ? AsGeoTiffMessage(text, c.output) : text, dir.path());
      };
      const std::string stem = c.output.substr(0, c.output.rfind('.'));
      if (!c.standard && !(geotiff && c.tif_converts)) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, as_form(c.err));
        ExpectFolderHolds(dir.path(), c.before);
        continue;
      }
      EXPECT_EQ(run.status, c.standard ? c.standard->status : 0) << run.err;
      if (c.standard) {
        EXPECT_EQ(run.err, as_form(c.standard->err));
      }
      EXPECT_TRUE(run.out.empty() ||
                  run.out.starts_with(geotiff ? "([" + stem + ".tif] * " : "values written as "))
          << run.out;
      std::vector<std::string> names;
      for (const auto& [name, bytes] : ListFolder(dir.path())) {
        if (!c.before.count(name)) names.push_back(name);
      }
      if (geotiff) {
        const bool fails = c.standard && c.standard->status != 0;
        EXPECT_EQ(names, fails ? std::vector<std::string>{} : std::vector<std::string>{stem + ".tif"});
      } else {
        EXPECT_EQ(names, c.standard->created);
      }
    }
  }
  for (const testing::HostileImage& h : HostileImages()) {
    EXPECT_TRUE(used.count(h.name)) << "the hostile image " << h.name << " (" << h.what << ") has no row";
  }
}

// `preview IMAGE` (and `convert --preview`): a picture that fails leaves no picture, whatever else it
// leaves; after a conversion it is a warning on the converted image, whose files, listed in the report, are
// those written.
TEST(BadInputsTest, PicturesEndWithTheirMessageAndLeaveNoPicture) {
  struct PictureRun {
    const char* what;
    Listing before;
    std::vector<std::string> args;  // "@" stands for the folder
    std::string out, err;
    Listing created;
    ProgramLimits limits = {};
    int status = 1;
    // When set, the run writes a report (into a folder of its own): the outputs of each of its records.
    std::optional<std::vector<std::vector<std::string>>> report_outputs = std::nullopt;
  };
  const Bytes small = testing::SmallGeographic().Bytes();
  TestImage no_rows = testing::SmallGeographic();
  no_rows.rows = 0;
  TestImage negative = testing::SmallGeographic();
  negative.rows = -3;
  TestImage cut = TestImage::Geographic(300, 400, 45, 20, 0.5L);
  cut.file_size = 512 + 400 * 299;
  const std::string small_header = HeaderText("3", "4", "20.0000", "45.0000", "0.3750", "0.3333");
  const Bytes small_raster{0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};  // kind 1: bytes 0 and 1 are missing (0)
  const std::string at_in = "quorvel-cli: @/in.img: ";

  const PictureRun runs[] = {
      {"missing file",
       {},
       {"preview", "@/missing.img"},
       "",
       "quorvel-cli: @/missing.img: File not found: No such file or directory\n",
       {}},
      {"a header of 511 bytes",
       {{"in.img", Bytes(small.begin(), small.begin() + 511)}},
       {"preview", "@/in.img"},
       "",
       at_in + "not a valid image: the file has 511 bytes, a header needs 512\n",
       {}},
      {"no rows",
       {{"in.img", no_rows.Bytes()}},
       {"preview", "@/in.img"},
       "",
       at_in + "not a valid image: 0 rows or columns\n",
       {}},
      {"negative rows",
       {{"in.img", negative.Bytes()}},
       {"preview", "@/in.img"},
       "",
       at_in + "Invalid image size: -3 rows, 4 columns\n",
       {}},
      {"the last row missing",
       {{"in.img", cut.Bytes()}},
       {"preview", "@/in.img"},
       "",
       at_in + "Read beyond end of file: the file ends after 119600 of its 120000 pixel bytes\n",
       {}},
      {"the picture onto the input",
       {{"scene.png", small}},
       {"preview", "@/scene.png"},
       "",
       "quorvel-cli: @/scene.png: Cannot create file @/scene.png: it is the input image\n",
       {}},
      {"a picture path taken by a folder",
       {{"in.img", small}, {"in.png/", {}}},
       {"preview", "@/in.img"},
       "",
       at_in + "Cannot create file @/in.png: Is a directory\n",
       {}},
      {"a write failing in the middle of the picture",
       {{"in.img", small}},
       {"preview", "@/in.img"},
       "",
       at_in + "Disk full: @/in.png: File too large\n",
       {},
       {1000}},
      {"a picture failing after its conversion: converted, with a warning",
       {{"in.img", small}, {"out.png/", {}}},
       {"convert", "--legacy", "--preview", "@/in.img", "@/out.bil"},
       "([out.bil] * 0.00390625) + -0.3203125\n",
       at_in + "warning: no picture: Cannot create file @/out.png: Is a directory\n",
       {{"out.hdr", AsBytes(small_header)}, {"out.bil", small_raster}},
       {},
       0,
       {{{"@/out.hdr", "@/out.bil"}}}},
      {"pictures failing in a batch: each image converted, with a warning",
       {{"a.img", small}, {"b.img", small}, {"out/", {}}, {"out/a.png/", {}}, {"out/b.png/", {}}},
       {"convert", "--legacy", "--preview", "--out-dir", "@/out", "@/a.img", "@/b.img"},
       "@/a.img: ([a.bil] * 0.00390625) + -0.3203125\n@/b.img: ([b.bil] * 0.00390625) + -0.3203125\n",
       "quorvel-cli: @/a.img: warning: no picture: Cannot create file @/out/a.png: Is a directory\n"
       "quorvel-cli: @/b.img: warning: no picture: Cannot create file @/out/b.png: Is a directory\n"
       "2 converted, 0 failed, 0 skipped\n",
       {{"out/a.hdr", AsBytes(small_header)},
        {"out/a.bil", small_raster},
        {"out/b.hdr", AsBytes(small_header)},
        {"out/b.bil", small_raster}},
       {},
       0,
       {{{"@/out/a.hdr", "@/out/a.bil"}, {"@/out/b.hdr", "@/out/b.bil"}}}},
  };
  for (const PictureRun& r : runs) {
    SCOPED_TRACE(r.what);
    TempDir dir, report_dir;
    Lay(dir.path(), r.before);
    std::vector<std::string> args;
    for (const std::string& a : r.args) args.push_back(InFolder(a, dir.path()));
    if (r.report_outputs) args.insert(args.begin() + 1, {"--report", report_dir / "r.json"});
    const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, args, r.limits);
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.out, InFolder(r.out, dir.path()));
    EXPECT_EQ(run.err, InFolder(r.err, dir.path()));
    Listing expected = r.before;
    expected.insert(r.created.begin(), r.created.end());
    ExpectFolderHolds(dir.path(), expected);
    if (!r.report_outputs) continue;
    const nlohmann::json report = nlohmann::json::parse(testing::ReadFileText(report_dir / "r.json"));
    ASSERT_EQ(report.size(), r.report_outputs->size());
    for (std::size_t i = 0; i < report.size(); ++i) {
      std::vector<std::string> outputs;
      for (const std::string& file : (*r.report_outputs)[i]) outputs.push_back(InFolder(file, dir.path()));
      EXPECT_EQ(report[i]["status"], "converted");
      EXPECT_EQ(report[i]["outputs"].get<std::vector<std::string>>(), outputs);
    }
  }
}

// A symbolic link at an output's name, dangling or not, to a file, a folder or nothing, is replaced by the
// output and never followed: nothing outside the output's name is written or created. The legacy form
// writes in place as ever, so a conversion that fails keeps what it wrote, but at the name, not through it.
TEST(BadInputsTest, LinksAtOutputNamesAreReplacedNeverFollowed) {
  const Bytes small = testing::SmallGeographic().Bytes();
  const std::string small_header = HeaderText("3", "4", "20.0000", "45.0000", "0.3750", "0.3333");
  const Bytes small_raster{0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};  // kind 1: bytes 0 and 1 are missing (0)
  const std::string formula = "([k.bil] * 0.00390625) + -0.3203125\n";
  // What lies outside the output folder o/, which every run must leave as it was.
  const Listing elsewhere = {{"elsewhere/", {}},
                             {"elsewhere/victim.hdr", AsBytes("a header of someone else's")},
                             {"elsewhere/victim.bil", AsBytes("a raster of someone else's")},
                             {"elsewhere/victim.png", AsBytes("a picture of someone else's")}};
  const auto with = [&elsewhere](Listing listing) {
    listing.insert(elsewhere.begin(), elsewhere.end());
    return listing;
  };
  const Listing links_to_victims = with({{"k.img", small},
                                         {"o/", {}},
                                         {"o/k.hdr ->", AsBytes("../elsewhere/victim.hdr")},
                                         {"o/k.bil ->", AsBytes("../elsewhere/victim.bil")}});
  const Listing converted =
      with({{"k.img", small}, {"o/", {}}, {"o/k.hdr", AsBytes(small_header)}, {"o/k.bil", small_raster}});
  const struct {
    const char* what;
    Listing before;
    std::vector<std::string> args;  // "@" stands for the folder
    int status;
    std::string out, err;             // "@" stands for the folder
    Listing after;                    // exactly what the folder holds after the run
    std::set<std::string> any_bytes;  // files of `after` whose bytes are not compared
  } runs[] = {
      {"links at both names to files elsewhere",
       links_to_victims,
       {"convert", "--legacy", "@/k.img", "@/o/k.bil"},
       0,
       formula,
       "",
       converted,
       {}},
      {"links at both names, converted into the output folder",
       links_to_victims,
       {"convert", "--legacy", "--out-dir", "@/o", "@/k.img"},
       0,
       "@/k.img: " + formula,
       "1 converted, 0 failed, 0 skipped\n",
       converted,
       {}},
      {"dangling links, to the names of files that do not exist",
       with({{"u.img", small},
             {"o/", {}},
             {"o/u.hdr ->", AsBytes("u.img")},
             {"o/u.bil ->", AsBytes("u.img")}}),
       {"convert", "--legacy", "@/u.img", "@/o/u.bil"},
       0,
       "([u.bil] * 0.00390625) + -0.3203125\n",
       "",
       with({{"u.img", small}, {"o/", {}}, {"o/u.hdr", AsBytes(small_header)}, {"o/u.bil", small_raster}}),
       {}},
      {"a link to a folder at the raster's name",
       with({{"k.img", small}, {"o/", {}}, {"o/k.bil ->", AsBytes("../elsewhere")}}),
       {"convert", "--legacy", "@/k.img", "@/o/k"},
       0,
       formula,
       "",
       converted,
       {}},
      {"a conversion that fails keeps what it wrote, at the names",
       with({{"k.img", testing::Hostile("short-pixel-block").Bytes()},
             {"o/", {}},
             {"o/k.hdr ->", AsBytes("../elsewhere/victim.hdr")},
             {"o/k.bil ->", AsBytes("../elsewhere/victim.bil")}}),
       {"convert", "--legacy", "@/k.img", "@/o/k.bil"},
       1,
       "",
       "quorvel-cli: @/k.img: Read beyond end of file: the file ends after 7 of its 12 pixel bytes\n",
       with({{"k.img", testing::Hostile("short-pixel-block").Bytes()},
             {"o/", {}},
             {"o/k.hdr", AsBytes(small_header)},
             {"o/k.bil", Bytes{0, 0, 2, 3, 4, 5, 6}}}),
       {}},
      {"a link at the picture's name",
       with({{"k.img", small}, {"o/", {}}, {"o/k.png ->", AsBytes("../elsewhere/victim.png")}}),
       {"preview", "--out-dir", "@/o", "@/k.img"},
       0,
       "@/o/k.png\n",
       "",
       with({{"k.img", small}, {"o/", {}}, {"o/k.png", {}}}),
       {"o/k.png"}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    TempDir dir;
    Lay(dir.path(), r.before);
    ASSERT_EQ(ListFolder(dir.path()), r.before);
    std::vector<std::string> args;
    for (const std::string& a : r.args) args.push_back(InFolder(a, dir.path()));
    const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, args);
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.out, InFolder(r.out, dir.path()));
    EXPECT_EQ(run.err, InFolder(r.err, dir.path()));
    Listing after = ListFolder(dir.path());
    for (const std::string& name : r.any_bytes) {
      EXPECT_TRUE(after.count(name) && fs::is_regular_file(dir / name)) << name;
      if (after.count(name)) after[name] = {};
    }
    EXPECT_EQ(after, r.after);  // small files: their bytes are shown when they differ
  }
}

// `stack` of each hostile image, alone and with a good image of the next day, into a NetCDF cube and into a
// Zarr store: a clear failure that leaves the folder exactly as it was (an earlier cube or store as it was),
// or, where the cube needs nothing the image lacks (its corners), a cube; the hostile title's image, of the
// good image's grid and kind, stacks with it.
TEST(BadInputsTest, StacksOfHostileImagesFailCleanlyAndLeaveNothing) {
  const std::map<std::string, std::string> failures = {
      {"empty", "not a valid image: the file has 0 bytes, a header needs 512"},
      {"header-511-bytes", "not a valid image: the file has 511 bytes, a header needs 512"},
      {"unknown-kind", "not a valid image: unknown image kind 99"},
      {"code-1", "not a valid image: unknown projection code 1"},
      {"rows-0", "not a valid image: 0 rows or columns"},
      {"cols-0", "not a valid image: 0 rows or columns"},
      {"rows-negative", "Invalid image size: -3 rows, 4 columns"},
      {"cols-negative", "Invalid image size: 3 rows, -4 columns"},
      {"huge-over-few-pixels", "the file ends after 10 of its 1073676289 pixel bytes"},
      {"huge-claim-531-bytes", "the file ends after 19 of its 1073676289 pixel bytes"},
      {"short-pixel-block", "the file ends after 7 of its 12 pixel bytes"},
      {"lamcc-equal-parallels",
       "no coordinate system: the standard parallels are equal or symmetric about the equator"},
  };
  // Each form's output and what an earlier one of its name holds.
  const struct {
    std::string out;
    Listing earlier;
  } forms[] = {
      {"cube.nc", {{"cube.nc", AsBytes("an earlier cube")}}},
      {"cube.zarr", {{"cube.zarr/", {}}, {"cube.zarr/.zgroup", AsBytes("an earlier store")}}},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.out);
    const std::vector<std::string> args = {"stack", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out",
                                           "@/" + form.out};
    for (const testing::HostileImage& h : HostileImages()) {
      SCOPED_TRACE(h.name);
      const auto found = failures.find(h.name);
      {
        SCOPED_TRACE("alone");
        TempDir dir;
        const Listing before = {{"rfe20240101.img", h.image.Bytes()}};
        Lay(dir.path(), before);
        std::vector<std::string> run_args;
        for (const std::string& a : args) run_args.push_back(InFolder(a, dir.path()));
        run_args.push_back(dir / "rfe20240101.img");
        const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, run_args);
        if (found != failures.end()) {
          EXPECT_EQ(run.status, 1);
          EXPECT_EQ(run.err, "quorvel-cli: " + dir / "rfe20240101.img: " + found->second +
                                 "\nquorvel-cli: no cube written\n");
          ExpectFolderHolds(dir.path(), before);
        } else {
          EXPECT_EQ(run.status, 0) << run.err;
          Listing after = ListFolder(dir.path());
          EXPECT_EQ(
              std::erase_if(after, [&](const auto& entry) { return entry.first.starts_with(form.out); }) > 0,
              true);
          EXPECT_EQ(after, before);
        }
      }
      {
        SCOPED_TRACE("with a good image");
        TempDir dir;
        Listing before = {{"rfe20240101.img", h.image.Bytes()},
                          {"rfe20240102.img", testing::SmallGeographic().Bytes()}};
        before.insert(form.earlier.begin(), form.earlier.end());
        Lay(dir.path(), before);
        std::vector<std::string> run_args;
        for (const std::string& a : args) run_args.push_back(InFolder(a, dir.path()));
        run_args.push_back(dir / "rfe20240102.img");  // named: a walked folder's rules are convert's
        run_args.push_back(dir / "rfe20240101.img");
        const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, run_args);
        if (h.name == "title-hostile-bytes") {  // of the good image's grid and kind: a cube of both
          EXPECT_EQ(run.status, 0) << run.err;
          EXPECT_EQ(run.err, "2 images stacked into " + dir / form.out + "\n");
          continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("quorvel-cli: " + dir / "rfe2024010"), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.ends_with("\nquorvel-cli: no cube written\n")) << run.err;
        ExpectFolderHolds(dir.path(), before);
      }
    }
  }
}

// Each hostile cube given to every command that reads a cube: as the cube of `series`, `zonal`,
// `climatology`, `anomaly` and `stack --append`, and as the climatology of `anomaly`. Each fails naming the
// file and what is wrong, and leaves the folder exactly as it was (the hostile file itself included, which
// `stack --append` would have replaced).
TEST(BadInputsTest, HostileCubesFailCleanlyForEveryCommandThatReadsOne) {
  TempDir dir;
  const std::vector<testing::HostileCube> cubes = testing::WriteHostileCubes(dir.path());
  testing::WriteSmallCube(dir / "good.nc");
  ASSERT_EQ(testing::RunProgram(QUORVEL_CLI_PATH, {"climatology", dir / "good.nc", "--out", dir / "clim.nc"})
                .status,
            0);
  testing::SmallGeographic().WriteTo(dir / "rfe20240201.img");
  testing::WriteFileText(dir / "zones.geojson",
                         testing::GeoJsonOf({{"Square", {{{{20.1, 40.1}, {20.9, 40.1}, {20.9, 40.9}}}}}}));
  const Listing before = ListFolder(dir.path());
  // Where a file that NetCDF opens serves as a climatology, it is none.
  const std::string no_climatology = " is no climatology: it has no global attribute climatology_of";
  for (const testing::HostileCube& cube : cubes) {
    SCOPED_TRACE(cube.name + ": " + cube.what);
    const std::string path = dir / (cube.name + ".nc");
    const bool opens = cube.reason != " as NetCDF: ";
    const struct {
      std::vector<std::string> args;
      std::string reason;
    } runs[] = {
        {{"series", "--at", "21,44", path}, cube.reason},
        {{"zonal", "--zones", dir / "zones.geojson", "--out", dir / "stats.csv", path}, cube.reason},
        {{"climatology", path, "--out", dir / "out.nc"}, cube.reason},
        {{"anomaly", path, "--climatology", dir / "clim.nc", "--kind", "difference", "--out", dir / "out.nc"},
         cube.reason},
        {{"anomaly", dir / "good.nc", "--climatology", path, "--kind", "vci", "--format", "gtiff",
          "--out-dir", dir / "tifs"},
         opens ? no_climatology : cube.reason},
        {{"stack", "--append", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", path, dir / "rfe20240201.img"},
         cube.reason},
    };
    for (const auto& r : runs) {
      SCOPED_TRACE(r.args.front());
      const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, r.args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(run.err.starts_with("quorvel-cli: ")) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find(path + r.reason), std::string::npos) << run.err;
      ExpectFolderHolds(dir.path(), before);
    }
  }
}

// `stack` (and `series --dates`) where the cube cannot be written or the images cannot all be taken: the
// exact message, the exit status, and the folder exactly as it was, an earlier cube included; where the
// images can all be taken, the cube in its place. A full disk is the file-size limit, which stops HDF5 at the
// same write as a full disk would: the failure comes while the pixels are written when they are more than the
// NetCDF library holds back (16 MiB a variable), otherwise at the close, when it writes what it held.
TEST(BadInputsTest, StacksSayWhyNoCubeIsWrittenAndLeaveTheEarlierOne) {
  struct StackRun {
    const char* what;
    Listing before;
    std::vector<std::string> args;  // "@" stands for the folder
    int status;
    std::string err;  // "@" stands for the folder
    ProgramLimits limits = {};
    bool cube_written = false;  // cube.nc replaced by a NetCDF-4 file, the rest as it was
  };
  const Bytes earlier = AsBytes("an earlier cube");
  // Images of one grid, a day each: rfe20240101.img and on.
  const auto days = [](int count, std::int16_t rows, std::int16_t cols) {
    Listing images;
    for (int d = 1; d <= count; ++d)
      images["rfe2024010" + std::to_string(d) + ".img"] =
          TestImage::Geographic(rows, cols, 60, 0, 0.001L).Bytes();
    return images;
  };
  const auto with = [](Listing listing, const Listing& more) {
    listing.insert(more.begin(), more.end());
    return listing;
  };
  const std::vector<std::string> stack = {"stack", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", "@/cube.nc"};
  const auto stack_of = [&stack](const Listing& images, std::vector<std::string> options) {
    std::vector<std::string> args = stack;
    args.insert(args.end(), options.begin(), options.end());
    for (const auto& [name, bytes] : images) args.push_back("@/" + name);
    return args;
  };
  const Listing large = days(5, 1024, 1024), small = days(2, 300, 400);
  const std::string full = "quorvel-cli: @/cube.nc: Disk full: File too large\n";
  const std::uint64_t mib = 1 << 20;
  const Bytes good = testing::SmallGeographic().Bytes();
  const Bytes not_valid = testing::Hostile("unknown-kind").Bytes();

  const StackRun runs[] = {
      {"a full disk while the pixels are written: physical values, no compression",
       with(large, {{"cube.nc", earlier}}),
       stack_of(large, {"--values", "physical", "--compress", "none"}),
       1,
       full,
       {4 * mib}},
      {"a full disk at the close: stored bytes, no compression",
       with(large, {{"cube.nc", earlier}}),
       stack_of(large, {"--compress", "none"}),
       1,
       full,
       {4 * mib}},
      {"a full disk at the close: stored bytes, deflate",
       with(small, {{"cube.nc", earlier}}),
       stack_of(small, {}),
       1,
       full,
       {2000}},
      {"a full disk at the close: physical values, deflate",
       with(small, {{"cube.nc", earlier}}),
       stack_of(small, {"--values", "physical"}),
       1,
       full,
       {2000}},
      {"the cube's folder is missing",
       small,
       {"stack", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", "@/nowhere/cube.nc", "@/rfe20240101.img"},
       1,
       "quorvel-cli: Cannot create file @/nowhere/cube.nc: No such file or directory\n"},
      {"the cube's folder is a file",
       with(small, {{"file", AsBytes("a file")}}),
       {"stack", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", "@/file/cube.nc", "@/rfe20240101.img"},
       1,
       "quorvel-cli: Cannot create file @/file/cube.nc: Not a directory\n"},
      {"a folder with an image that is not valid and one without a period",
       {{"in/", {}},
        {"in/rfe20240101.img", good},
        {"in/rfe20240102.img", not_valid},
        {"in/x.img", good},
        {"cube.nc", earlier}},
       {"stack", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", "@/cube.nc", "@/in"},
       1,
       "quorvel-cli: @/in/rfe20240102.img: not a valid image: unknown image kind 99\n"
       "quorvel-cli: @/in/x.img: the file name does not match the dates pattern rfe{yyyy}{mm}{dd}.img\n"
       "quorvel-cli: no cube written: 1 image is not valid, 1 image has no period\n"},
      {"a folder with an image that is not valid",
       {{"in/", {}}, {"in/rfe20240101.img", good}, {"in/rfe20240102.img", not_valid}, {"cube.nc", earlier}},
       {"stack", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", "@/cube.nc", "@/in"},
       1,
       "quorvel-cli: @/in/rfe20240102.img: not a valid image: unknown image kind 99\n"
       "quorvel-cli: no cube written: 1 image is not valid\n"},
      {"the history of a pixel from a folder with an image that is not valid",
       {{"in/", {}}, {"in/rfe20240101.img", good}, {"in/rfe20240102.img", not_valid}},
       {"series", "--at", "20.5,44.5", "--dates", "rfe{yyyy}{mm}{dd}.img", "@/in"},
       1,
       "quorvel-cli: @/in/rfe20240102.img: not a valid image: unknown image kind 99\n"
       "quorvel-cli: no series: 1 image is not valid\n"},
      {"two images whose names differ in case, dated by a spreadsheet's CSV file (a byte-order mark, \";\")",
       {{"a.img", good},
        {"a.IMG", good},
        {"dates.csv", AsBytes("\xEF\xBB\xBF"
                              "file;start;end\r\na.img;2024-01-01;\r\n"
                              "a.IMG;2024-01-02;2024-01-03\r\n")},
        {"cube.nc", earlier}},
       {"stack", "--dates", "@/dates.csv", "--out", "@/cube.nc", "@/a.img", "@/a.IMG"},
       0,
       "2 images stacked into @/cube.nc\n",
       {},
       true},
  };
  for (const StackRun& r : runs) {
    SCOPED_TRACE(r.what);
    TempDir dir;
    Lay(dir.path(), r.before);
    std::vector<std::string> args;
    for (const std::string& a : r.args) args.push_back(InFolder(a, dir.path()));
    const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, args, r.limits);
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, InFolder(r.err, dir.path()));
    Listing expected = r.before;
    if (r.cube_written) {
      const Bytes cube = ReadFileBytes(dir / "cube.nc");
      const Bytes signature = AsBytes("\x89HDF\r\n\x1a\n");
      EXPECT_TRUE(cube.size() > 8 && std::equal(signature.begin(), signature.end(), cube.begin()))
          << "cube.nc is not a NetCDF-4 file";
      expected["cube.nc"] = cube;
    }
    ExpectFolderHolds(dir.path(), expected);
  }
}

// `zonal` of each hostile zones file over a good cube, and of good zones over bad cubes and into a table that
// cannot be written: the exact message and exit status, and the folder exactly as it was (an earlier table
// untouched, no temporary file); a zones file that is read (a ring that crosses itself) gives its table.
TEST(BadInputsTest, ZonalEndsWithItsMessageAndLeavesTheTableAsItWas) {
  TempDir cubes;
  // Centres at longitudes 20.05 to 20.95 and latitudes 40.95 down to 40.05: the hostile zones' place.
  TestImage image = TestImage::Geographic(10, 10, 40.95L, 20.05L, 0.1L);
  image.WriteTo(cubes / "rfe20240101.img");
  TestImage row = TestImage::Geographic(1, 10, 40.95L, 20.05L, 0.1L);
  row.WriteTo(cubes / "row20240101.img");
  for (const auto& [name, pattern] : {std::pair{"rfe20240101.img", "rfe{yyyy}{mm}{dd}.img"},
                                      std::pair{"row20240101.img", "row{yyyy}{mm}{dd}.img"}}) {
    ASSERT_EQ(testing::RunProgram(QUORVEL_CLI_PATH,
                                  {"stack", "--dates", pattern, "--out",
                                   cubes / (std::string(name).substr(0, 3) + ".nc"), cubes / name})
                  .status,
              0);
  }
  const Bytes earlier = AsBytes("an earlier table");
  const auto zonal = [&](const TempDir& dir, const std::string& zones, const std::string& field,
                         const std::string& cube, const std::string& out) {
    std::vector<std::string> args = {"zonal", "--zones", dir / zones, "--out", out, cube};
    if (!field.empty()) args.insert(args.begin() + 3, {"--field", field});
    return testing::RunProgram(QUORVEL_CLI_PATH, args);
  };
  for (const testing::HostileZones& h : testing::HostileZoneFiles()) {
    SCOPED_TRACE(h.name);
    TempDir dir;
    Listing before = {{"stats.csv", earlier}};
    for (const auto& [extension, bytes] : h.files) before["zones" + extension] = bytes;
    Lay(dir.path(), before);
    const std::string zones = h.files.count(".geojson") ? "zones.geojson" : "zones.shp";
    const testing::ProgramRun run = zonal(dir, zones, h.field, cubes / "rfe.nc", dir / "stats.csv");
    if (h.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
      Listing after = ListFolder(dir.path());
      const std::string table(after["stats.csv"].begin(), after["stats.csv"].end());
      EXPECT_TRUE(
          table.starts_with("zone,start,end,pixels,valid,mean,median,min,max\r\nZ,2024-01-01,2024-01-01,"))
          << table;
      after.erase("stats.csv");
      before.erase("stats.csv");
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvel-cli: " + dir / h.message + "\n");
    ExpectFolderHolds(dir.path(), before);
  }

  struct CubeCase {
    const char* what;
    std::string cube, out;  // "@" stands for the folder
    Listing more;           // what the folder holds besides the zones and the earlier table
    std::string err;
  };
  const std::vector<CubeCase> cube_cases = {
      {"no cube",
       "@/missing.nc",
       "@/stats.csv",
       {},
       "quorvel-cli: Cannot open @/missing.nc as NetCDF: No such file or directory\n"},
      {"a cube that is no NetCDF file",
       "@/text.nc",
       "@/stats.csv",
       {{"text.nc", AsBytes("not a cube")}},
       "quorvel-cli: Cannot open @/text.nc as NetCDF: NetCDF: Unknown file format\n"},
      {"a cube of one row",
       cubes / "row.nc",
       "@/stats.csv",
       {},
       "quorvel-cli: " + cubes / "row.nc: a cube of one row or column has no pixel size to weigh by\n"},
      {"a table in a folder that does not exist",
       cubes / "rfe.nc",
       "@/none/stats.csv",
       {},
       "quorvel-cli: Cannot create file @/none/stats.csv: No such file or directory\n"},
  };
  for (const CubeCase& c : cube_cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Listing before = c.more;
    before["stats.csv"] = earlier;
    before["zones.geojson"] =
        AsBytes(testing::GeoJsonOf({{"Square", {{{{20.1, 40.1}, {20.9, 40.1}, {20.9, 40.9}}}}}}));
    Lay(dir.path(), before);
    const testing::ProgramRun run =
        zonal(dir, "zones.geojson", "", InFolder(c.cube, dir.path()), InFolder(c.out, dir.path()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, InFolder(c.err, dir.path()));
    ExpectFolderHolds(dir.path(), before);
  }
}

// A Zarr store that cannot be written whole, on a disk that fills (a limit of the file size): the message
// names the store and the file, and the folder stays as it was, an earlier store included.
TEST(BadInputsTest, AStoreThatCannotBeWrittenLeavesTheEarlierOne) {
  TempDir dir;
  const Listing before = {{"rfe20240101.img", TestImage::Geographic(300, 400, 45, 20, 0.5L).Bytes()},
                          {"cube.zarr/", {}},
                          {"cube.zarr/.zgroup", AsBytes("an earlier store")}};
  Lay(dir.path(), before);
  const std::vector<std::string> args = {"stack", "--dates",         "rfe{yyyy}{mm}{dd}.img",
                                         "--out", dir / "cube.zarr", dir / "rfe20240101.img"};
  const testing::ProgramRun full = testing::RunProgram(QUORVEL_CLI_PATH, args, {1000});
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(full.err.starts_with("quorvel-cli: " + dir / "cube.zarr: Disk full: " + dir / "cube.zarr/"))
      << full.err;
  EXPECT_TRUE(full.err.ends_with(": File too large\n")) << full.err;
  ExpectFolderHolds(dir.path(), before);
}

// `info` on pixels of absurd sizes (1e13 and 1e30 degrees or plane units, the largest six-byte real, each of
// either sign), on the geographic grid and in every projection, ends, in text and in JSON: one line of valid
// JSON per image, and a pixel width that cannot be had is unknown rather than a number found after a loop.
// The report of their conversion ends too, each bound a place on the earth or none. The programs run with a
// limit of processor time: one that never ends fails with SIGXCPU.
TEST(BadInputsTest, InfoAndTheReportEndOnPixelsOfAbsurdSizes) {
  using Json = nlohmann::json;
  TempDir dir;
  fs::create_directories(dir / "in");
  std::vector<std::string> geographic, projected;
  for (const testing::HostileImage& h : HostileImages()) {
    if (!h.name.starts_with("pixels-")) continue;
    h.image.WriteTo(dir / "in" + "/" + h.name + ".img");
    geographic.push_back(dir / "in" + "/" + h.name + ".img");
  }
  ASSERT_EQ(geographic.size(), 6u);
  const long double largest = testing::LargestSixByteReal();
  for (const int code : {2, 4, 5, 6, 8, 9}) {
    for (const long double size : {1e13L, -1e13L, 1e30L, -1e30L, largest, -largest}) {
      TestImage image = testing::Projected(static_cast<std::uint8_t>(code), code == 6 ? 45 : 0, 10, 1);
      if (code == 4 || code == 8) image.Real(1, 40).Real(7, 33).Real(8, 45);
      image.Real(5, size).Real(6, size);
      const std::string path =
          dir / "in" + "/code" + std::to_string(code) + "-" + std::to_string(projected.size() % 6) + ".img";
      image.WriteTo(path);
      projected.push_back(path);
    }
  }
  const ProgramLimits limits{std::nullopt, 60};
  std::vector<std::string> images = geographic;
  images.insert(images.end(), projected.begin(), projected.end());
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
    const bool on_the_grid = std::find(geographic.begin(), geographic.end(), image) != geographic.end();
    const testing::ProgramRun text = testing::RunProgram(QUORVEL_CLI_PATH, {"info", image}, limits);
    EXPECT_EQ(text.status, 0) << text.err;
    const std::size_t width_at = text.out.find("\n  pixel width:      ");
    ASSERT_NE(width_at, std::string::npos) << text.out;
    if (on_the_grid) {  // the middle row lies beyond a pole
      EXPECT_EQ(text.out.substr(width_at + 1, text.out.find('\n', width_at + 1) - width_at - 1),
                "  pixel width:      unknown (an edge of the middle row's middle pixel is off the map)");
    }
    const testing::ProgramRun json = testing::RunProgram(QUORVEL_CLI_PATH, {"info", "--json", image}, limits);
    EXPECT_EQ(json.status, 0) << json.err;
    Json line;
    ASSERT_NO_THROW(line = Json::parse(json.out)) << json.out;
    EXPECT_EQ(line["valid"], true);
    const Json& width = line["pixel_width_km"];
    EXPECT_TRUE(width.is_null() || (width.is_number() && width.get<double>() >= 0)) << width.dump();
    if (on_the_grid) {
      EXPECT_TRUE(width.is_null()) << width.dump();
    }
  }

  const testing::ProgramRun run = testing::RunProgram(
      QUORVEL_CLI_PATH, {"convert", "--out-dir", dir / "out", "--report", dir / "report.json", dir / "in"},
      limits);
  EXPECT_EQ(run.status, 0) << run.err;
  Json report;
  ASSERT_NO_THROW(report = Json::parse(testing::ReadFileText(dir / "report.json")));
  ASSERT_EQ(report.size(), images.size());
  for (const Json& record : report) {
    SCOPED_TRACE(record["input"].get<std::string>());
    EXPECT_EQ(record["status"], "converted");
    for (const char* edge : {"west", "east", "south", "north"}) {
      const Json& value = record[edge];
      const double limit = std::string(edge) == "south" || std::string(edge) == "north" ? 90 : 360;
      EXPECT_TRUE(value.is_null() || std::fabs(value.get<double>()) <= limit) << edge << " " << value.dump();
    }
  }
}

// `convert --stac` of each hostile image with a good image of the next day: whatever the hostile image comes
// to, the catalogue lists exactly the GeoTIFFs that are there (the good image always), each of its files is
// valid STAC whose places are longitudes and latitudes, and no temporary file is left.
TEST(BadInputsTest, CataloguesOfHostileImagesListExactlyTheGeoTiffsThere) {
  using Json = nlohmann::json;
  if (testing::ReaderMissing(testing::StacValidator())) return;
  const auto places_in_range = [](const Json& value, const auto& self) -> bool {
    if (value.is_array() && value.size() == 2 && value[0].is_number()) {
      return std::fabs(value[0].get<double>()) <= 180 && std::fabs(value[1].get<double>()) <= 90;
    }
    if (!value.is_array()) return false;
    for (const Json& inner : value) {
      if (!self(inner, self)) return false;
    }
    return true;
  };
  for (const testing::HostileImage& h : HostileImages()) {
    SCOPED_TRACE(h.name);
    TempDir dir;
    Lay(dir.path(),
        {{"rfe20240101.img", h.image.Bytes()}, {"rfe20240102.img", testing::SmallGeographic().Bytes()}});
    const testing::ProgramRun run =
        testing::RunProgram(QUORVEL_CLI_PATH,
                            {"convert", "--out-dir", dir / "out", "--format", "gtiff", "--stac", "--dates",
                             "rfe{yyyy}{mm}{dd}.img", dir / "rfe20240102.img", dir / "rfe20240101.img"},
                            ProgramLimits{std::nullopt, 60});
    const bool converted = fs::exists(dir / "out/rfe20240101.tif");
    EXPECT_EQ(run.status, converted ? 0 : 1) << run.err;
    std::vector<std::string> items, json_files;
    for (const auto& [name, bytes] : ListFolder(dir / "out")) {
      EXPECT_FALSE(name.ends_with(".part")) << name;
      if (!name.ends_with(".json")) continue;
      json_files.push_back(dir / "out/" + name);
      Json parsed;
      ASSERT_NO_THROW(parsed = Json::parse(bytes.begin(), bytes.end())) << name;
      if (parsed["type"] != "Feature") continue;
      items.push_back(parsed["id"]);
      if (!parsed["geometry"].is_null()) {
        EXPECT_TRUE(places_in_range(parsed["geometry"]["coordinates"], places_in_range))
            << parsed["geometry"].dump();
        const Json& b = parsed["bbox"];
        EXPECT_TRUE(places_in_range(Json::array({Json::array({b[0], b[1]}), Json::array({b[2], b[3]})}),
                                    places_in_range))
            << b.dump();
      }
    }
    std::sort(items.begin(), items.end());
    const std::vector<std::string> expected = converted
                                                  ? std::vector<std::string>{"rfe20240101", "rfe20240102"}
                                                  : std::vector<std::string>{"rfe20240102"};
    EXPECT_EQ(items, expected);
    std::vector<std::string> args = {testing::StacValidatorPath()};
    args.insert(args.end(), json_files.begin(), json_files.end());
    const testing::ProgramRun validated = testing::RunProgram("/usr/bin/python3", args);
    EXPECT_EQ(validated.status, 0) << validated.out;
  }

  // Faults on disk: a folder where the item goes fails its image, whose GeoTIFF stays, and the catalogue
  // lists nothing; a folder where the catalogue goes fails the run after its images, whose items stay.
  const struct {
    const char* what;
    const char* folder;  // made before the run, under out/
    std::string err;     // "@" stands for the folder
    std::vector<std::string> left;
  } faults[] = {
      {"the item's name taken by a folder",
       "stac/items/rfe20240102.json/",
       "quorvel-cli: @/rfe20240102.img: the catalogue's item is not written: File access denied: "
       "@/out/stac/items/rfe20240102.json: Is a directory\n"
       "quorvel-cli: @/out/catalog.json: 0 images in 0 collections\n0 converted, 1 failed, 0 skipped\n",
       {"catalog.json", "rfe20240102.tif"}},
      {"the catalogue's name taken by a folder",
       "catalog.json/",
       "quorvel-cli: File access denied: @/out/catalog.json: Is a directory; the catalogue "
       "@/out/catalog.json is "
       "not up to date: a run with --skip-existing writes it again\n1 converted, 0 failed, 0 skipped\n",
       {"rfe20240102.tif", "stac/items/rfe20240102.json", "stac/kind1-geographic-3x4-"}},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    Lay(dir.path(), {{"rfe20240102.img", testing::SmallGeographic().Bytes()}});
    fs::create_directories(dir / "out/" + f.folder);
    const testing::ProgramRun run = testing::RunProgram(
        QUORVEL_CLI_PATH, {"convert", "--out-dir", dir / "out", "--format", "gtiff", "--stac", "--dates",
                           "rfe{yyyy}{mm}{dd}.img", dir / "rfe20240102.img"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, InFolder(f.err, dir.path()));
    std::vector<std::string> files;
    for (const auto& [name, bytes] : ListFolder(dir / "out")) {
      if (!name.ends_with("/")) files.push_back(name);
    }
    ASSERT_EQ(files.size(), f.left.size()) << ::testing::PrintToString(files);
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(files[i].starts_with(f.left[i])) << files[i];
  }
}

}  // namespace
}  // namespace quorvel
