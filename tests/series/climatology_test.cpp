#include "series/climatology.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/fp.h"
#include "series/cube_layout.h"
#include "series/cube_writer.h"
#include "series/netcdf_file.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;
using testing::TestImage;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Floats equal to the bit, NaN equal to NaN.
bool Same(float a, float b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// One pixel's statistics against values worked out by hand: the counts that matter (none, one, even, odd),
// and results beyond a float's range, without a floating-point fault on the way.
TEST(ClimatologyTest, APixelsStatisticsFollowTheirDefinitions) {
  const struct {
    const char* what;
    std::vector<float> values;
    float mean, median, minimum, maximum, sd;
  } cases[] = {
      {"no value", {}, kNan, kNan, kNan, kNan, kNan},
      {"one value: no standard deviation", {2.5f}, 2.5f, 2.5f, 2.5f, 2.5f, kNan},
      {"two values: the median halfway, sd sqrt(1/2)",
       {1, 2},
       1.5f,
       1.5f,
       1,
       2,
       static_cast<float>(std::sqrt(0.5))},
      {"an even count in any order: the two middle ones halved",
       {4, 1, 3, 2},
       2.5f,
       2.5f,
       1,
       4,
       static_cast<float>(std::sqrt(5.0 / 3.0))},
      {"an odd count: the middle one", {5, 1, 3}, 3, 3, 1, 5, 2},
      {"the same value every year: sd 0", {7, 7, 7}, 7, 7, 7, 7, 0},
      {"a mean of no float: rounded once from double",
       {1, 1, 2},
       static_cast<float>(4.0 / 3.0),
       1,
       1,
       2,
       static_cast<float>(std::sqrt(1.0 / 3.0))},
      {"a standard deviation beyond a float's range is missing", {-3e38f, 3e38f}, 0, 0, -3e38f, 3e38f, kNan},
  };
  fp::Clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> values = c.values;
    const PixelStatistics s = StatisticsOf(std::span(values));
    EXPECT_EQ(s.count, c.values.size());
    EXPECT_TRUE(Same(s.mean, c.mean)) << s.mean;
    EXPECT_TRUE(Same(s.median, c.median)) << s.median;
    EXPECT_TRUE(Same(s.minimum, c.minimum)) << s.minimum;
    EXPECT_TRUE(Same(s.maximum, c.maximum)) << s.maximum;
    EXPECT_TRUE(Same(s.standard_deviation, c.sd)) << s.standard_deviation;
  }
  EXPECT_NO_THROW(fp::Check()) << "a statistic raised a floating-point fault";
}

// A cube of `years` years of the dekads 1, 2 and 36 of a `rows` x `cols` geographic grid of kind 1, each
// pixel missing now and then.
std::string WriteDekads(const TempDir& dir, int years, std::int16_t rows, std::int16_t cols, bool physical) {
  std::vector<DatedImage> images;
  for (int year = 2001; year < 2001 + years; ++year) {
    for (const int dekad : {1, 2, 36}) {
      TestImage image = TestImage::Geographic(rows, cols, 10, 30, 0.5L);
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rows) * cols);
      for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(
            (i * 31 + static_cast<std::size_t>(year) * 7 + dekad * 13 + i * i) % 256);
      image.pixels = pixels;
      const std::string path = dir / ("d" + std::to_string(year) + "-" + std::to_string(dekad) + ".img");
      image.WriteTo(path);
      const int month = (dekad - 1) / 3 + 1, part = (dekad - 1) % 3;
      images.push_back({path,
                        {{year, month, 1 + 10 * part},
                         {year, month, part == 2 ? DaysInMonth(year, month) : 10 + 10 * part},
                         PeriodKind::kDekad}});
    }
  }
  CubeOptions options;
  if (physical) options.values = PixelValues::kPhysical;
  WriteCube(images, dir / "cube.nc", options);
  return dir / "cube.nc";
}

// Every value of every statistic of a climatology.
struct Statistics {
  std::vector<float> floats;
  std::vector<std::uint16_t> counts;
};

Statistics ReadStatistics(const std::string& path) {
  const NetcdfFile file = NetcdfFile::OpenRead(path);
  Statistics s;
  for (const cube_layout::Statistic statistic : cube_layout::kStatistics) {
    const int v = file.Variable(cube_layout::StatisticVariable("value", statistic));
    const std::vector<std::size_t> shape = file.ShapeOf(v);
    const std::size_t n = shape[0] * shape[1] * shape[2];
    if (statistic == cube_layout::Statistic::kCount) {
      s.counts.resize(n);
      file.Read(v, {0, 0, 0}, shape, s.counts.data());
    } else {
      std::vector<float> values(n);
      file.Read(v, {0, 0, 0}, shape, values.data());
      s.floats.insert(s.floats.end(), values.begin(), values.end());
    }
  }
  return s;
}

// The statistics do not depend on how the pixels are cut into bands of rows (of one row, of whole chunks of
// rows, of every row) nor on the threads that compute them.
TEST(ClimatologyTest, BandsAndThreadsGiveTheClimatologyOfOnePass) {
  for (const bool physical : {false, true}) {
    SCOPED_TRACE(physical ? "physical values" : "stored bytes");
    TempDir dir;
    const std::string cube = WriteDekads(dir, 5, 300, 9, physical);
    ClimatologyOptions one_pass;
    one_pass.memory_budget = std::size_t{1} << 30;
    one_pass.threads = 1;
    WriteClimatology(cube, dir / "one.nc", one_pass);
    const Statistics expected = ReadStatistics(dir / "one.nc");
    ASSERT_EQ(expected.floats.size(), 3u * 300 * 9 * 5);
    for (const auto& [budget, threads] :
         std::vector<std::pair<std::size_t, unsigned>>{{1, 4}, {128 * 9 * 30, 3}, {0, 0}}) {
      SCOPED_TRACE("budget " + std::to_string(budget) + ", threads " + std::to_string(threads));
      ClimatologyOptions options;
      options.memory_budget = budget == 0 ? options.memory_budget : budget;
      options.threads = threads;
      WriteClimatology(cube, dir / "banded.nc", options);
      const Statistics got = ReadStatistics(dir / "banded.nc");
      EXPECT_TRUE(got.counts == expected.counts);
      ASSERT_EQ(got.floats.size(), expected.floats.size());
      std::size_t differ = 0;
      for (std::size_t i = 0; i < got.floats.size(); ++i)
        differ += Same(got.floats[i], expected.floats[i]) ? 0 : 1;
      EXPECT_EQ(differ, 0u);
    }
  }
}

// The entries are the periods of the year that the cube's dates in the base years have; each entry's time is
// its period in the first base year that has it, its bounds run to the day after it in the last: 29 February
// only from its leap years.
TEST(ClimatologyTest, TheEntriesAndTheirBoundsFollowTheDatesInTheBaseYears) {
  TempDir dir;
  std::vector<DatedImage> images;
  for (const CivilDate day : {CivilDate{2022, 3, 1}, CivilDate{2023, 3, 1}, CivilDate{2024, 2, 29},
                              CivilDate{2024, 3, 1}, CivilDate{2025, 3, 1}}) {
    const std::string path = dir / (IsoText(day) + ".img");
    TestImage::Geographic(2, 3, 10, 30, 0.5L).WriteTo(path);
    images.push_back({path, {day, day, PeriodKind::kDay}});
  }
  WriteCube(images, dir / "days.nc", {});
  ClimatologyOptions options;
  options.base_years = std::pair{2023, 2024};
  const ClimatologyResult result = WriteClimatology(dir / "days.nc", dir / "clim.nc", options);
  EXPECT_EQ(result.kind, PeriodKind::kDay);
  EXPECT_EQ(result.entries, 2u);
  EXPECT_EQ(result.dates, 3u);
  const NetcdfFile file = NetcdfFile::OpenRead(dir / "clim.nc");
  std::vector<std::int32_t> numbers(2);
  file.Read(file.Variable("period_of_year"), {0}, {2}, numbers.data());
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{60, 61}));
  std::vector<double> times(2), bounds(4);
  file.Read(file.Variable("time"), {0}, {2}, times.data());
  file.Read(file.Variable("climatology_bnds"), {0, 0}, {2, 2}, bounds.data());
  const auto day = [](int y, int m, int d) { return static_cast<double>(DaysSinceEpoch({y, m, d})); };
  EXPECT_EQ(times, (std::vector<double>{day(2024, 2, 29), day(2023, 3, 1)}));
  EXPECT_EQ(bounds,
            (std::vector<double>{day(2024, 2, 29), day(2024, 3, 1), day(2023, 3, 1), day(2024, 3, 2)}));
  EXPECT_EQ(file.Text(file.Variable("value_mean"), "cell_methods"),
            "time: mean within years time: mean over years");
  EXPECT_EQ(file.Text(NetcdfFile::kGlobal, "climatology_period"), "day");

  // Dates of two kinds, and base years without a date, are refused.
  images.push_back({images[0].path, {{2026, 1, 1}, {2026, 1, 10}, PeriodKind::kDekad}});
  WriteCube(images, dir / "mixed.nc", {});
  const struct {
    const char* what;
    std::string cube;
    std::optional<std::pair<int, int>> base;
    std::string message;
  } cases[] = {
      {"two kinds", dir / "mixed.nc", std::nullopt,
       dir / "mixed.nc: date 6 (2026-01-01 to 2026-01-10) is a dekad, date 1 a day: a climatology gathers "
             "periods "
             "of one kind"},
      {"no date in the base", dir / "days.nc", std::pair{1991, 2020},
       dir / "days.nc has no date in the base years 1991-2020"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClimatologyOptions o;
    o.base_years = c.base;
    try {
      WriteClimatology(c.cube, dir / "refused.nc", o);
      ADD_FAILURE() << "written";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "refused.nc"));
  }
}

// An interruption at every check in turn, up to the last before the rename: the earlier climatology stays and
// no temporary file is left.
TEST(ClimatologyTest, AnInterruptionAtAnyCheckLeavesNothingBehind) {
  TempDir dir;
  const std::string cube = WriteDekads(dir, 2, 300, 9, false);
  testing::WriteFileText(dir / "clim.nc", "an earlier climatology");
  const std::vector<std::string> before = dir.Entries();
  int interrupt_at = 1;
  for (;; ++interrupt_at) {
    SCOPED_TRACE("interrupted at check " + std::to_string(interrupt_at));
    int checks = 0;
    ClimatologyOptions options;
    options.memory_budget = 9 * 128 * 8;  // bands of 128 rows: three a period
    options.check_interrupted = [&] {
      if (++checks == interrupt_at) throw Error("interrupted");
    };
    try {
      WriteClimatology(cube, dir / "clim.nc", options);
      break;  // no more checks to interrupt at
    } catch (const Error& e) {
      ASSERT_EQ(std::string(e.what()), "interrupted");
    }
    EXPECT_EQ(dir.Entries(), before);
    EXPECT_EQ(testing::ReadFileText(dir / "clim.nc"), "an earlier climatology");
  }
  EXPECT_GT(interrupt_at, 3 * 3 * 2) << "checks before and after each band of each period";
  EXPECT_EQ(dir.Entries(), before);
}

}  // namespace
}  // namespace quorvel
