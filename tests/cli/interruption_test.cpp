// Interrupting a batch: the first signal lets the images under way finish and starts no other, a second one
// abandons them at once; no temporary file is ever left, the report is written with what was done, and a
// run resumed with --skip-existing converts exactly what is missing. The signals are real ones, sent to this
// process at a point where a conversion is provably under way: its conversion is held at its first check
// with its temporary files made, and goes on only once the run has taken the signals.
#include "platform/interruption.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/output_form.h"
#include "cli/report.h"
#include "platform/decimal_symbol.h"
#include "platform/output_files.h"
#include "series/cube_writer.h"
#include "tests/support/image_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;
namespace fs = std::filesystem;

// The hidden temporary files under a folder (".NAME....part").
std::vector<std::string> TemporariesUnder(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.ends_with(".part")) found.push_back(entry.path().string());
  }
  return found;
}

// Whether a temporary file of one of `files` is in its folder.
bool TemporaryOfExists(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const fs::path path(file);
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("." + path.filename().string() + ".") && name.ends_with(".part")) return true;
    }
  }
  return false;
}

// `form`, with the conversion of `held` stopped at its first check between steps that finds one of its
// temporary files made: there `at_hold` runs (it sends the signals and waits until the run has taken them),
// then the conversion goes on.
BatchForm Held(const BatchForm& form, const std::string& held, std::function<void()> at_hold) {
  BatchForm wrapped = form;
  wrapped.convert = [form, held, at_hold](const std::string& input, const std::string& output, TIdaImg& image,
                                          const std::function<bool()>& stopped,
                                          std::vector<std::string>& warnings,
                                          std::vector<std::string>& unwritten) {
    if (input != held) return form.convert(input, output, image, stopped, warnings, unwritten);
    std::atomic<bool> reached{false};
    const std::vector<std::string> files = form.form.Files(output);
    const std::function<bool()> checking = [&] {
      if (!reached.load() && TemporaryOfExists(files) && !reached.exchange(true)) at_hold();
      return stopped();
    };
    const auto formula = form.convert(input, output, image, checking, warnings, unwritten);
    EXPECT_TRUE(reached.load()) << "the conversion of " << held << " was never held";
    return formula;
  };
  return wrapped;
}

void Send(int signal_number) {
  ASSERT_EQ(::kill(::getpid(), signal_number), 0);
}

struct Outcomes {
  std::vector<std::string> converted, skipped;
  std::size_t unfinished = 0;
};

Outcomes OutcomesOf(const BatchResult& result) {
  Outcomes o;
  for (const ImageRecord& r : result.records) {
    const std::string name = fs::path(r.input).filename().string();
    if (r.status == ImageStatus::kConverted) o.converted.push_back(name);
    if (r.status == ImageStatus::kSkipped) o.skipped.push_back(name);
    EXPECT_NE(r.status, ImageStatus::kFailed) << r.input << ": " << r.error;
  }
  o.unfinished = result.unfinished;
  return o;
}

using Names = std::vector<std::string>;

// "@" in `text` stands for `cube`.
std::string InCube(const std::string& text, const std::string& cube) {
  std::string out;
  for (const char ch : text) out += ch == '@' ? cube : std::string(1, ch);
  return out;
}

TEST(InterruptionTest, SignalsAtAConversionUnderWayAndTheRunResumed) {
  ReadDecimalSymbol();
  const struct {
    const char* description;
    bool geotiff;
    bool one_image;  // a single conversion: abandoned at the first signal
    // Sent one after the other, then the run takes them all; pending together, the lowest number is taken
    // first, so each row sends that one first.
    std::vector<int> back_to_back;
    std::vector<int> one_at_a_time;  // each taken before the next is sent
    Names converted;                 // of a.img, b.img (held) and c.img, with --jobs 1
    std::size_t unfinished;
  } cases[] = {
      {"one SIGINT: b finishes, c does not start", false, false, {SIGINT}, {}, {"a.img", "b.img"}, 1},
      {"one SIGTERM, GeoTIFF", true, false, {SIGTERM}, {}, {"a.img", "b.img"}, 1},
      {"SIGINT and SIGTERM back to back: b is abandoned", false, false, {SIGINT, SIGTERM}, {}, {"a.img"}, 2},
      {"SIGHUP and SIGINT back to back, GeoTIFF", true, false, {SIGHUP, SIGINT}, {}, {"a.img"}, 2},
      {"SIGHUP, then SIGHUP again once taken", false, false, {}, {SIGHUP, SIGHUP}, {"a.img"}, 2},
      {"a single image: the first signal abandons it", false, true, {SIGINT}, {}, {"a.img"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    TempDir dir;
    fs::create_directories(dir / "in");
    for (const char* name : {"a.img", "b.img", "c.img"}) {
      TestImage::Geographic(300, 400, 10, 20, 0.01L).WriteTo(dir / "in" + "/" + name);
    }
    std::vector<BatchItem> items;
    for (const char* name : {"a", "b", "c"}) {
      items.emplace_back(dir / "in" + "/" + name + ".img", dir / "out" + "/" + name + ".bil");
    }
    fs::create_directories(dir / "out");
    GeoTiffOptions tiff;
    const BatchForm form = ForBatch(c.geotiff ? GeoTiffForm(tiff) : StandardBilForm());
    const int signals_in_all = static_cast<int>(c.back_to_back.size() + c.one_at_a_time.size());
    std::ostringstream out, err;
    Outcomes outcomes;
    int first_signal = 0;
    {
      InterruptionWatch watch;
      const BatchForm held = Held(form, items[1].input, [&] {
        for (const int s : c.back_to_back) Send(s);
        for (std::size_t i = 0; i < c.one_at_a_time.size(); ++i) {
          Send(c.one_at_a_time[i]);
          watch.WaitForCount(static_cast<int>(i) + 1);
        }
        watch.WaitForCount(signals_in_all);
      });
      BatchOptions options;
      options.jobs = 1;
      options.interruptions = &watch;
      options.abandon_at_first = c.one_image;
      const BatchResult result = RunBatch(items, held, options, out, err);
      // A signal while the report is written is taken as any other: the report is written whole.
      ReportFile report(dir / "out/report.csv");
      Send(SIGTERM);
      report.Write(result.records);
      watch.WaitForCount(signals_in_all + 1);
      first_signal = watch.first_signal();
      outcomes = OutcomesOf(result);
    }
    EXPECT_EQ(first_signal, c.back_to_back.empty() ? c.one_at_a_time[0] : c.back_to_back[0]);
    EXPECT_EQ(outcomes.converted, c.converted) << err.str();
    EXPECT_EQ(outcomes.unfinished, c.unfinished);
    EXPECT_EQ(TemporariesUnder(dir.path()), Names{});
    const std::string report = testing::ReadFileText(dir / "out/report.csv");
    for (const std::string name : {"a", "b"}) {
      const bool converted =
          std::find(c.converted.begin(), c.converted.end(), name + ".img") != c.converted.end();
      EXPECT_EQ(report.find("/" + name + ".img,") != std::string::npos, converted) << report;
      EXPECT_EQ(fs::exists(dir / "out/" + name + (c.geotiff ? ".tif" : ".bil")), converted) << name;
    }
    EXPECT_EQ(report.find("c.img"), std::string::npos);

    // Resumed: what was converted is skipped, the rest converted, nothing left behind.
    BatchOptions again;
    again.skip_existing = true;
    const Outcomes resumed = OutcomesOf(RunBatch(items, form, again, out, err));
    EXPECT_EQ(resumed.skipped, c.converted);
    EXPECT_EQ(resumed.converted.size() + resumed.skipped.size(), 3u);
    EXPECT_EQ(TemporariesUnder(dir.path()), Names{});
  }
}

// An input cut short while it is converted, at a check between the steps once the outputs' temporary files
// are made: the message says what the file holds now, in numbers it can hold, and nothing is left behind.
TEST(InputCutShortTest, WhileItIsConvertedItsMessageHasNumbersThatCanBe) {
  ReadDecimalSymbol();
  const struct {
    const char* what;
    std::uintmax_t size;  // the input's size once cut
    std::string error;
  } cases[] = {
      {"to nothing", 0,
       "Read beyond end of file: the file was cut to 0 bytes while it was read, less than its 512-byte "
       "header"},
      {"into its header", 100,
       "Read beyond end of file: the file was cut to 100 bytes while it was read, less than its 512-byte "
       "header"},
      {"to its header alone", 512,
       "Read beyond end of file: the file ends after 0 of its 120000 pixel bytes"},
      {"into its pixels", 512 + 1000,
       "Read beyond end of file: the file ends after 1000 of its 120000 pixel bytes"},
  };
  for (const auto& c : cases) {
    for (const bool geotiff : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (geotiff ? ", GeoTIFF" : ", standard BIL"));
      TempDir dir;
      const std::string input = dir / "in.img";
      TestImage::Geographic(300, 400, 10, 20, 0.01L).WriteTo(input);
      const BatchForm form = ForBatch(geotiff ? GeoTiffForm() : StandardBilForm());
      const BatchForm held = Held(form, input, [&] { fs::resize_file(input, c.size); });
      std::ostringstream out, err;
      const BatchResult result = RunBatch({BatchItem(input, dir / "out.bil")}, held, {}, out, err);
      ASSERT_EQ(result.records.size(), 1u);
      EXPECT_EQ(result.records[0].status, ImageStatus::kFailed);
      EXPECT_EQ(result.records[0].error, c.error);
      EXPECT_EQ(err.str(), "quorvel-cli: " + input + ": " + c.error + "\n");
      EXPECT_EQ(dir.Entries(), Names{"in.img"});
    }
  }
}

// Counts the signals it is set for while it lives, instead of their usual action (which would end the test):
// a signal that a guard held back and let go at its end is counted then.
class SignalCounter {
 public:
  explicit SignalCounter(std::vector<int> signals) : signals_(std::move(signals)) {
    struct sigaction counting {};
    counting.sa_handler = [](int) { taken_.fetch_add(1); };
    sigemptyset(&counting.sa_mask);
    for (const int s : signals_) {
      struct sigaction previous {};
      ::sigaction(s, &counting, &previous);
      previous_.push_back(previous);
    }
    taken_.store(0);
  }
  ~SignalCounter() {
    for (std::size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &previous_[i], nullptr);
  }
  SignalCounter(const SignalCounter&) = delete;
  SignalCounter& operator=(const SignalCounter&) = delete;
  int taken() const { return taken_.load(); }

 private:
  static inline std::atomic<int> taken_{0};  // lock-free: safe in a signal handler
  std::vector<int> signals_;
  std::vector<struct sigaction> previous_;
};

// A signal at the rename of `stack`'s cube, sent to this process while the writing is held there: at the
// writer's last check (the cube whole and closed under its temporary name), the earlier cube stays, the
// message says so and the status is 128 + the signal, the signal taking its action once the command is done;
// just after the rename, the cube is in place and reported written with the signal, which is taken (it
// takes no action), and the status is 0.
TEST(InterruptionTest, AStackSaysWhatTheSignalLeftOnDisk) {
  const struct {
    const char* description;
    bool after_rename;
    int signal_number;
    int status;
    std::string err;  // "@" stands for the cube
    bool replaced;
  } cases[] = {
      {"SIGINT before the rename", false, SIGINT, 128 + SIGINT,
       "quorvel-cli: @: Interrupted by SIGINT: no cube written\n", false},
      {"SIGHUP before the rename", false, SIGHUP, 128 + SIGHUP,
       "quorvel-cli: @: Interrupted by SIGHUP: no cube written\n", false},
      {"SIGINT after the rename", true, SIGINT, 0,
       "2 images stacked into @ (Interrupted by SIGINT once it was in place)\n", true},
      {"SIGTERM after the rename", true, SIGTERM, 0,
       "2 images stacked into @ (Interrupted by SIGTERM once it was in place)\n", true},
  };
  TempDir dir;
  std::vector<DatedImage> images;
  for (int day = 1; day <= 2; ++day) {
    const std::string path = dir / ("rfe2024010" + std::to_string(day) + ".img");
    TestImage::Geographic(300, 400, 10, 20, 0.01L).WriteTo(path);
    images.push_back({path, {{2024, 1, day}, {2024, 1, day}, PeriodKind::kDay}});
  }
  // The writer's checks: the last is the one at the rename.
  int checks = 0;
  CubeOptions counting;
  counting.check_interrupted = [&checks] { ++checks; };
  WriteCube(images, dir / "counted.nc", counting);
  ASSERT_GT(checks, 2);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string cube = dir / "cube.nc";
    testing::WriteFileText(cube, "an earlier cube");
    const CubeWrite held = [&](std::vector<DatedImage> taken, const std::string& out,
                               const CubeOptions& options) {
      CubeOptions holding = options;
      int calls = 0;
      holding.check_interrupted = [&] {
        if (!c.after_rename && ++calls == checks) {
          EXPECT_TRUE(TemporaryOfExists({out})) << "the cube is not written yet";
          Send(c.signal_number);
        }
        options.check_interrupted();
      };
      const CubeResult result = WriteCube(std::move(taken), out, holding);
      if (c.after_rename) {
        EXPECT_NE(testing::ReadFileText(out), "an earlier cube") << "the cube is not in place yet";
        Send(c.signal_number);
      }
      return result;
    };
    std::ostringstream out, err;
    int status = -1, taken_after = -1;
    {
      const SignalCounter counter({SIGINT, SIGTERM, SIGHUP});
      CliStreams streams{out, err, false};
      streams.watch_interrupts = true;
      CubeOptions options;
      options.history = "test";
      status = StackImages(images, cube, options, streams, held);
      taken_after = counter.taken();
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(err.str(), InCube(c.err, cube));
    EXPECT_EQ(taken_after, c.after_rename ? 0 : 1) << "the signal's action once the command was done";
    EXPECT_EQ(testing::ReadFileText(cube) != "an earlier cube", c.replaced);
    EXPECT_EQ(TemporariesUnder(dir.path()), Names{});
  }
}

// The program itself, two signals back to back as `timeout -s INT` sends them (the process, then its group),
// as soon as its first temporary file appears: whatever the timing, the run ends by the first signal's
// status, leaves no temporary file, writes the report, and a resumed run completes the rest.
TEST(InterruptionTest, TheProgramTakesTwoSignalsBackToBackAndResumes) {
  TempDir dir;
  std::vector<std::string> args = {"convert",   "--jobs",   "1", "--report", dir / "out/report.csv",
                                   "--out-dir", dir / "out"};
  for (const char* name : {"a.img", "b.img", "c.img"}) {
    // 64 MiB of pixels that the file system need not store.
    TestImage image = TestImage::Geographic(16384, 4096, 60, 0, 0.001L);
    image.pixels = std::vector<std::uint8_t>{};
    image.WriteTo(dir / name);
    fs::resize_file(dir / name, 512 + std::uintmax_t{16384} * 4096);
    args.push_back(dir / name);
  }
  fs::create_directories(dir / "out");
  const int notify = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(notify, 0);
  ASSERT_GE(::inotify_add_watch(notify, (dir / "out").c_str(), IN_CREATE), 0);
  bool sent = false;
  const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, args, {}, [&](int pid) {
    alignas(inotify_event) char events[4096];
    while (!sent) {
      const ssize_t n = ::read(notify, events, sizeof events);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n && !sent;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        const std::string name = event->len > 0 ? event->name : "";
        if (name.starts_with(".") && name.ends_with(".part")) {
          ::kill(pid, SIGINT);
          ::kill(pid, SIGTERM);
          sent = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  });
  ::close(notify);
  ASSERT_TRUE(sent);
  EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
  EXPECT_EQ(TemporariesUnder(dir.path()), Names{});
  EXPECT_NE(run.err.find("quorvel-cli: interrupted: "), std::string::npos) << run.err;
  const std::string report = testing::ReadFileText(dir / "out/report.csv");
  EXPECT_TRUE(report.starts_with("input,outputs,status,")) << report;

  args.push_back("--skip-existing");
  const testing::ProgramRun resumed = testing::RunProgram(QUORVEL_CLI_PATH, args);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_TRUE(resumed.err.ends_with(
      "0 failed, " + std::to_string(std::count(report.begin(), report.end(), '\n') - 1) + " skipped\n"))
      << resumed.err << report;
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_EQ(fs::file_size(dir / "out/" + name + ".bil"), std::uintmax_t{16384} * 4096) << name;
  }
  EXPECT_EQ(TemporariesUnder(dir.path()), Names{});
}

// A run killed outright (SIGKILL, a machine that lost power) leaves its temporary files: the next run into
// the folder removes them, but not those of a process that still runs.
TEST(InterruptionTest, TemporaryFilesOfAKilledRunAreRemovedByTheNextRun) {
  TempDir dir;
  fs::create_directories(dir / "out");
  // A child that makes a temporary file beside out/x.bil, says so, and waits; it is killed, or left running.
  const auto child_with_temporary = [&](const std::string& final_name) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      OutputFiles files;
      files.Create(dir / "out" + "/" + final_name);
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
  const pid_t killed = child_with_temporary("x.bil");
  const pid_t running = child_with_temporary("y.bil");
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  ASSERT_EQ(TemporariesUnder(dir / "out").size(), 2u);
  testing::WriteFileText(dir / "out/.notes.part", "not one of Quorvel's names");

  TestImage::Geographic(2, 3, 10, 20, 1).WriteTo(dir / "x.img");
  const testing::ProgramRun run =
      testing::RunProgram(QUORVEL_CLI_PATH, {"convert", "--out-dir", dir / "out", dir / "x.img"});
  EXPECT_EQ(run.status, 0) << run.err;
  const Names left = TemporariesUnder(dir / "out");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_TRUE(left[0].ends_with(".notes.part") || left[1].ends_with(".notes.part"));
  EXPECT_TRUE(fs::path(left[0]).filename().string().starts_with(".y.bil.") ||
              fs::path(left[1]).filename().string().starts_with(".y.bil."));
  EXPECT_NE(run.err.find("removed " + dir / "out/.x.bil."), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(", a temporary file left by a run that was stopped\n"), std::string::npos);
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
}

}  // namespace
}  // namespace quorvel
