#include "series/anomaly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/fp.h"
#include "series/climatology.h"
#include "series/cube_writer.h"
#include "tests/support/image_writer.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using cube_layout::AnomalyKind;
using cube_layout::Statistic;
using testing::TempDir;
using testing::TestImage;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Each kind against values worked out by hand, missing where the issue says, and beyond a float's range;
// none of them raises a floating-point fault (a division by zero, an invalid operation, an overflow).
TEST(AnomalyTest, EachKindFollowsItsFormulaAndIsMissingWhereItHasNoValue) {
  const auto options = [](AnomalyKind kind, double min_normal = 0) {
    AnomalyOptions o;
    o.kind = kind;
    o.min_normal = min_normal;
    return o;
  };
  const auto normal = [](float n) {
    Normals normals;
    normals.normal = n;
    return normals;
  };
  const auto spread = [](float mean, float sd, unsigned count) {
    Normals normals;
    normals.mean = mean;
    normals.sd = sd;
    normals.count = count;
    return normals;
  };
  const auto range = [](float minimum, float maximum) {
    Normals normals;
    normals.minimum = minimum;
    normals.maximum = maximum;
    return normals;
  };
  const struct {
    const char* what;
    AnomalyOptions options;
    float x;
    Normals normals;
    float expected;
  } cases[] = {
      {"a difference", options(AnomalyKind::kDifference), 3, normal(1.25f), 1.75f},
      {"a difference from a missing normal", options(AnomalyKind::kDifference), 3, normal(kNan), kNan},
      {"a missing value", options(AnomalyKind::kDifference), kNan, normal(1), kNan},
      {"a percent", options(AnomalyKind::kPercent), 1.5f, normal(3), 50},
      {"a percent of a zero normal", options(AnomalyKind::kPercent), 1.5f, normal(0), kNan},
      {"a percent of a negative normal, below the default 0", options(AnomalyKind::kPercent), 1.5f,
       normal(-3), kNan},
      {"a percent of a dry normal, below --min-normal", options(AnomalyKind::kPercent, 0.5), 1, normal(0.4f),
       kNan},
      {"a percent of a normal at --min-normal", options(AnomalyKind::kPercent, 0.5), 1, normal(0.5f), 200},
      {"a percent beyond a float's range", options(AnomalyKind::kPercent), 3e38f, normal(1e-30f), kNan},
      {"a standardized anomaly", options(AnomalyKind::kStandardized), 5, spread(3, 2, 4), 1},
      {"a standardized anomaly of sd 0", options(AnomalyKind::kStandardized), 5, spread(5, 0, 4), kNan},
      {"a standardized anomaly of one value", options(AnomalyKind::kStandardized), 5, spread(3, 2, 1), kNan},
      {"a standardized anomaly of a tiny sd, beyond a float", options(AnomalyKind::kStandardized), 1,
       spread(0, 1e-45f, 4), kNan},
      {"the condition index", options(AnomalyKind::kVci), 2, range(1, 5), 25},
      {"the condition index beyond the range", options(AnomalyKind::kVci), 7, range(1, 5), 150},
      {"the condition index where max = min", options(AnomalyKind::kVci), 2, range(3, 3), kNan},
      {"the condition index without a minimum", options(AnomalyKind::kVci), 2, range(kNan, 3), kNan},
  };
  fp::Clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float got = AnomalyOf(c.options, c.x, c.normals);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
  EXPECT_NO_THROW(fp::Check()) << "an anomaly raised a floating-point fault";
}

// A cube of two years of the first three dekads of a 200 x 9 grid, and its climatology.
void WriteCubeAndClimatology(const TempDir& dir) {
  std::vector<DatedImage> images;
  for (int year = 2001; year <= 2002; ++year) {
    for (int part = 0; part < 3; ++part) {
      TestImage image = TestImage::Geographic(200, 9, 10, 30, 0.5L);
      std::vector<std::uint8_t> pixels(1800);
      for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] =
            static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(year) * 7 + part * 13) % 256);
      image.pixels = pixels;
      const std::string path = dir / ("d" + std::to_string(year) + "-" + std::to_string(part) + ".img");
      image.WriteTo(path);
      images.push_back(
          {path, {{year, 1, 1 + 10 * part}, {year, 1, part == 2 ? 31 : 10 + 10 * part}, PeriodKind::kDekad}});
    }
  }
  WriteCube(images, dir / "cube.nc", {});
  WriteClimatology(dir / "cube.nc", dir / "clim.nc", {});
}

// An interruption at every check of the cube of anomalies and of a GeoTIFF, in turn: the earlier file stays
// and nothing else is left.
TEST(AnomalyTest, AnInterruptionAtAnyCheckLeavesNothingBehind) {
  TempDir dir;
  WriteCubeAndClimatology(dir);
  testing::WriteFileText(dir / "a.nc", "an earlier cube");
  testing::WriteFileText(dir / "a.tif", "an earlier GeoTIFF");
  AnomalyOptions options;
  options.kind = AnomalyKind::kStandardized;
  const Anomalies anomalies(dir / "cube.nc", dir / "clim.nc", options);
  EXPECT_EQ(anomalies.dates().size(), 6u);
  const std::vector<std::string> before = dir.Entries();
  for (const bool geotiff : {false, true}) {
    SCOPED_TRACE(geotiff ? "GeoTIFF" : "cube");
    int interrupt_at = 1;
    for (;; ++interrupt_at) {
      SCOPED_TRACE("interrupted at check " + std::to_string(interrupt_at));
      int checks = 0;
      AnomalyWriteOptions write;
      write.check_interrupted = [&] {
        if (++checks == interrupt_at) throw Error("interrupted");
      };
      try {
        if (geotiff) {
          WriteAnomalyGeoTiff(anomalies, 5, dir / "a.tif", write);
        } else {
          WriteAnomalyCube(anomalies, dir / "a.nc", write);
        }
        break;
      } catch (const Error& e) {
        ASSERT_EQ(std::string(e.what()), "interrupted");
      }
      EXPECT_EQ(dir.Entries(), before);
      EXPECT_TRUE(testing::ReadFileText(dir / "a.nc") == "an earlier cube");
      EXPECT_TRUE(testing::ReadFileText(dir / "a.tif") == "an earlier GeoTIFF");
    }
    EXPECT_GT(interrupt_at, geotiff ? 2 : 6) << "a check between the dates and between the blocks";
    EXPECT_EQ(dir.Entries(), before);  // the new file replaced the earlier one
    testing::WriteFileText(dir / "a.nc", "an earlier cube");
    testing::WriteFileText(dir / "a.tif", "an earlier GeoTIFF");
  }
}

// Only the dates from --from to --to, and a selection of none is refused.
TEST(AnomalyTest, TheDatesChosenAreThoseThatStartFromTo) {
  TempDir dir;
  WriteCubeAndClimatology(dir);
  AnomalyOptions options;
  options.from = CivilDate{2001, 1, 11};
  options.to = CivilDate{2002, 1, 1};
  const Anomalies some(dir / "cube.nc", dir / "clim.nc", options);
  EXPECT_EQ(some.dates(), (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(AnomalyGeoTiffName(some, 0), "value_difference_2001-01-11.tif");
  options.from = CivilDate{2003, 1, 1};
  options.to.reset();
  try {
    const Anomalies none(dir / "cube.nc", dir / "clim.nc", options);
    ADD_FAILURE() << "dates chosen";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), dir / "cube.nc has no date from 2003-01-01 to its last");
  }
}

}  // namespace
}  // namespace quorvel
