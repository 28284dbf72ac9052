// `stack --out CUBE.zarr` end to end, through the real program: the stores read back by independent readers
// (xarray with zarr, Dask's workers over HTTP, under Debian's python3) against the NetCDF cubes of the same
// images; what a store replaces and what it refuses; a walked folder's store; a stack interrupted in the
// middle; and the temporary store of a run killed outright.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/quorvel_cli.h"
#include "platform/output_files.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;
namespace fs = std::filesystem;

struct StackRun {
  int status;
  std::string out, err;
};

StackRun Program(const std::vector<std::string>& args) {
  const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, args);
  return {run.status, run.out, run.err};
}

StackRun Cli(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = RunCli(args, {out, err, false});
  return {status, out.str(), err.str()};
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// xarray with netCDF4, zarr, Dask's distributed scheduler, fsspec and aiohttp under Debian's python3.
testing::Reader ZarrReaders() {
  return {"xarray with zarr, Dask, distributed, fsspec and aiohttp",
          "/usr/bin/python3",
          {QUORVEL_ZARR_READER, "--check"},
          "Run `make test`, which installs them, or `apt-get install python3-xarray python3-netcdf4 "
          "python3-zarr python3-dask python3-distributed python3-fsspec python3-aiohttp`"};
}

// Dekads of two years, the first year's third missing: each dekad of the year has one or two dates.
const char* const kDekads[] = {"ndvi_2401.img", "ndvi_2402.img", "ndvi_2404.img",
                               "ndvi_2501.img", "ndvi_2502.img", "ndvi_2503.img"};
constexpr char kDekadPattern[] = "ndvi_{yy}{dekad36}.img";

// The images of one grid, each date with bytes of its own that meet every value (missing ones among them).
void WriteArchive(const std::string& folder, TestImage image) {
  fs::create_directories(folder);
  int d = 0;
  for (const char* name : kDekads) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(image.rows) * image.cols);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>((i * 37 + i / image.cols * 11 + d * 101) % 256);
    image.pixels = pixels;
    image.WriteTo(folder + "/" + name);
    ++d;
  }
}

// Grids of 150 x 260 pixels (chunks cut by the end of both axes): geographic of kind 1 (bytes 0 and 1
// missing, a fill value), and Albers of kind 0 (every byte valid: no fill value; standard parallels as a
// list). Each as a NetCDF cube and a store of stored bytes, the geographic one also of physical values;
// xarray decodes each store as its NetCDF cube, and Dask's means of each dekad of the year over HTTP are
// numpy's of the NetCDF cube. The climatology and the anomalies of a cube decode alike in both forms.
TEST(StackToZarrTest, DaskReadsTheStoresOverHttpAsTheNetcdfCubesDecode) {
  if (testing::ReaderMissing(ZarrReaders())) return;
  TempDir dir;
  TestImage albers = testing::Projected(8, 23, -96, 1000);
  albers.kind = 0;
  albers.rows = 150;
  albers.cols = 260;
  albers.Real(7, 29.5L).Real(8, 45.5L);
  const struct {
    const char* name;
    TestImage image;
    std::vector<const char*> values;
  } grids[] = {
      {"geographic", TestImage::Geographic(150, 260, 10, 30, 0.01L), {"stored", "physical"}},
      {"albers", albers, {"stored"}},
  };
  std::string cubes;
  for (const auto& grid : grids) {
    WriteArchive(dir / grid.name, grid.image);
    for (const char* values : grid.values) {
      const std::string name = std::string(grid.name) + "-" + values;
      for (const char* form : {".nc", ".zarr"}) {
        const std::string cube = dir / ("served/" + name + form);
        fs::create_directories(dir / "served");
        const StackRun stack =
            Program({"stack", "--dates", kDekadPattern, "--values", values, "--out", cube, dir / grid.name});
        ASSERT_EQ(stack.status, 0) << stack.err;
        EXPECT_EQ(stack.err, "6 images stacked into " + cube + "\n");
      }
      cubes += std::string(cubes.empty() ? "" : ", ") +
               "{\"netcdf\": " + Quoted(dir / ("served/" + name + ".nc")) +
               ", \"zarr\": " + Quoted(name + ".zarr") + "}";
    }
  }
  // The climatology of the geographic cube and its standardized anomalies, each form made from the cube of
  // its own form: they decode alike too.
  const std::string cube = dir / "served/geographic-stored";
  for (const std::string form : {".nc", ".zarr"}) {
    const std::string climatology = dir / ("served/climatology" + form);
    const StackRun clim = Program({"climatology", cube + form, "--out", climatology});
    ASSERT_EQ(clim.status, 0) << clim.err;
    const StackRun anomaly = Program({"anomaly", cube + form, "--climatology", climatology, "--kind",
                                      "standardized", "--out", dir / ("served/standardized" + form)});
    ASSERT_EQ(anomaly.status, 0) << anomaly.err;
  }
  const std::string served_cube = "\"geographic-stored.zarr\"}";
  cubes.replace(cubes.find(served_cube), served_cube.size(),
                "\"geographic-stored.zarr\", \"climatology\": \"climatology.zarr\"}");
  for (const std::string name : {"climatology", "standardized"})
    cubes += ", {\"netcdf\": " + Quoted(dir / ("served/" + name + ".nc")) +
             ", \"zarr\": " + Quoted(name + ".zarr") + ", \"derived\": true}";
  testing::WriteFileText(dir / "wanted.json",
                         "{\"folder\": " + Quoted(dir / "served") + ", \"cubes\": [" + cubes + "]}");
  const testing::ProgramRun read =
      testing::RunProgram("/usr/bin/python3", {QUORVEL_ZARR_READER, dir / "wanted.json"});
  EXPECT_EQ(read.status, 0) << read.out << read.err;
}

// A store replaces an earlier store of its name whole (an empty folder too), never a file or a folder that
// holds anything else; a Zarr store takes no zstd; a recursive walk skips a store in one line.
TEST(StackToZarrTest, AStoreReplacesAnEarlierStoreAndNothingElse) {
  TempDir dir;
  fs::create_directories(dir / "in");
  TestImage::Geographic(6, 8, 5, 30, 0.25L).WriteTo(dir / "in/rfe20240101.img");
  const auto stack = [&](const std::string& out, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"stack", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", out};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(dir / "in");
    return Cli(args);
  };
  fs::create_directories(dir / "earlier.zarr/value");
  testing::WriteFileText(dir / "earlier.zarr/.zgroup", "{}");
  testing::WriteFileText(dir / "earlier.zarr/value/9.9.9", "a chunk of the earlier store");
  fs::create_directories(dir / "empty.zarr");
  EXPECT_EQ(stack(dir / "earlier.zarr").status, 0);
  EXPECT_FALSE(fs::exists(dir / "earlier.zarr/value/9.9.9"));
  EXPECT_TRUE(fs::exists(dir / "earlier.zarr/value/0.0.0"));
  EXPECT_EQ(stack(dir / "empty.zarr/").err, "1 image stacked into " + dir / "empty.zarr/\n");
  EXPECT_TRUE(fs::exists(dir / "empty.zarr/.zmetadata"));

  testing::WriteFileText(dir / "file.zarr", "a file");
  fs::create_directories(dir / "notes.zarr");
  testing::WriteFileText(dir / "notes.zarr/notes.txt", "a note");
  const struct {
    const char* what;
    std::string out;
    std::vector<std::string> more;
    std::string err;
  } refused[] = {
      {"a file",
       dir / "file.zarr",
       {},
       "quorvel-cli: Cannot create file " +
           dir / "file.zarr: a file that is not a Zarr store is in the way\n"},
      {"a folder of notes",
       dir / "notes.zarr",
       {},
       "quorvel-cli: Cannot create file " +
           dir / "notes.zarr: a folder that holds no Zarr store is in the way\n"},
      {"zstd",
       dir / "new.zarr",
       {"--compress", "zstd"},
       "quorvel-cli: " + dir / "new.zarr: a Zarr store is compressed with deflate (zlib) or not at all, not "
                               "with zstd\n"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    const StackRun run = stack(r.out, r.more);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, r.err);
  }
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"earlier.zarr", "empty.zarr", "file.zarr", "in", "notes.zarr"}));
  EXPECT_EQ(testing::ReadFileText(dir / "file.zarr"), "a file");
  EXPECT_EQ(testing::ReadFileText(dir / "notes.zarr/notes.txt"), "a note");

  // A store in a walked folder is skipped whole, not taken for a folder of images.
  ASSERT_EQ(stack(dir / "in/cube.zarr").status, 0);
  const StackRun walked =
      Cli({"stack", "--recursive", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", dir / "c.nc", dir / "in"});
  EXPECT_EQ(walked.status, 0);
  EXPECT_EQ(walked.err, "quorvel-cli: " + dir / "in/cube.zarr: skipped: a store Quorvel writes (.zarr)\n" +
                            "1 image stacked into " + dir / "c.nc\n");
}

// `series` reads a store as it reads the NetCDF cube of the same images, line for line, a store named with
// a separator at its end too.
TEST(StackToZarrTest, SeriesReadsAStoreAsItsNetcdfCube) {
  TempDir dir;
  WriteArchive(dir / "in", TestImage::Geographic(150, 260, 10, 30, 0.01L));
  for (const char* values : {"stored", "physical"}) {
    SCOPED_TRACE(values);
    for (const char* form : {".nc", ".zarr"}) {
      ASSERT_EQ(Program({"stack", "--values", values, "--dates", kDekadPattern, "--out",
                         dir / (std::string(values) + form), dir / "in"})
                    .status,
                0);
    }
    const std::vector<std::string> at = {"series",       "--at", "30.005,9.995", "--at",
                                         "32.555,8.515", "--at", "31.2,9.1"};
    std::vector<std::string> nc = at, zarr = at;
    nc.push_back(dir / (std::string(values) + ".nc"));
    zarr.push_back(dir / (std::string(values) + ".zarr/"));
    const StackRun from_nc = Cli(nc), from_zarr = Cli(zarr);
    EXPECT_EQ(from_nc.status, 0) << from_nc.err;
    EXPECT_EQ(std::count(from_nc.out.begin(), from_nc.out.end(), '\n'), 1 + 3 * 6);
    EXPECT_EQ(from_zarr.out, from_nc.out);
    EXPECT_EQ(from_zarr.err, "");
  }
}

// Interrupted while the chunks are written (each signal that ends a run), the program ends by the signal and
// leaves the folder as it was, the earlier store with its own files.
TEST(StackToZarrProgramTest, AnInterruptedStackLeavesTheEarlierStoreAsItWas) {
  TempDir dir;
  fs::create_directories(dir / "in");
  for (int d = 1; d <= 28; ++d) {
    // 16 MiB of pixels each that the file system need not store.
    TestImage image = TestImage::Geographic(4096, 4096, 60, 0, 0.001L);
    image.pixels = std::vector<std::uint8_t>{};
    const std::string path = dir / ("in/p2024" + std::string(d < 10 ? "0" : "") + std::to_string(d) + ".img");
    image.WriteTo(path);
    fs::resize_file(path, 512 + std::uintmax_t{4096} * 4096);
  }
  fs::create_directories(dir / "cube.zarr");
  testing::WriteFileText(dir / "cube.zarr/.zgroup", "an earlier store");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    bool sent = false;
    const testing::ProgramRun run = testing::RunProgram(
        QUORVEL_CLI_PATH,
        {"stack", "--dates", "p{yyyy}{pentad72}.img", "--out", dir / "cube.zarr", dir / "in"}, {},
        [&](int pid) {
          // Waits for the temporary store to hold a chunk, then interrupts.
          for (int i = 0; i < 200000 && !sent; ++i) {
            for (const auto& entry : fs::directory_iterator(dir.path())) {
              std::error_code error;
              if (entry.path().filename().string().starts_with(".cube.zarr.") &&
                  fs::exists(entry.path() / "value/0.0.0", error)) {
                ::kill(pid, signal_number);
                sent = true;
                break;
              }
            }
          }
        });
    ASSERT_TRUE(sent) << "the stack ended before it could be interrupted";
    EXPECT_EQ(run.status, 128 + signal_number) << run.err;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"cube.zarr", "in"}));
    std::vector<std::string> kept;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "cube.zarr"))
      kept.push_back(entry.path().filename().string());
    EXPECT_EQ(kept, std::vector<std::string>{".zgroup"});
    EXPECT_EQ(testing::ReadFileText(dir / "cube.zarr/.zgroup"), "an earlier store");
  }
}

// A run killed outright leaves its temporary store, which the next stack into that folder removes with all
// in it; that of a process that still runs stays.
TEST(StackToZarrProgramTest, TheTemporaryStoreOfAKilledRunIsRemovedByTheNextStack) {
  TempDir dir;
  const auto child_with_store = [&](const std::string& final_name) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      OutputFiles files;
      const std::string folder = files.CreateFolderNamed(dir / final_name);
      fs::create_directories(folder + "/value");
      testing::WriteFileText(folder + "/value/0.0.0", "a chunk");
      const char byte = 1;
      if (::write(fds[1], &byte, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char byte = 0;
    EXPECT_EQ(::read(fds[0], &byte, 1), 1);
    ::close(fds[0]);
    return pid;
  };
  const pid_t killed = child_with_store("x.zarr");
  const pid_t running = child_with_store("y.zarr");
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  ASSERT_EQ(dir.Entries().size(), 2u);
  const std::string stale = dir / dir.Entries()[0];
  ASSERT_TRUE(dir.Entries()[0].starts_with(".x.zarr.")) << dir.Entries()[0];

  TestImage::Geographic(2, 3, 10, 20, 1).WriteTo(dir / "rfe20240101.img");
  const StackRun run = Program(
      {"stack", "--dates", "rfe{yyyy}{mm}{dd}.img", "--out", dir / "c.zarr", dir / "rfe20240101.img"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "quorvel-cli: removed " + stale +
                         ", a temporary output left by a run that was stopped\n" + "1 image stacked into " +
                         dir / "c.zarr\n");
  const std::vector<std::string> left = dir.Entries();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].substr(0, 8), ".y.zarr.");
  EXPECT_EQ(left[1], "c.zarr");
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
}

}  // namespace
}  // namespace quorvel
