// The climatology of a cube: for each period of the year that the cube's dates have (day 1-366, pentad
// 1-72, dekad 1-36, month 1-12), the mean, median, minimum, maximum, sample standard deviation and count of
// the valid physical values of each pixel over the base years, written as a CF climatology (CF-1.8 section
// 7.4) laid out as series/cube_layout.h says, and read back for the anomalies.
//
// The arithmetic, the same on every system and as numpy does it in double precision: each pixel's valid
// values are taken in the order of their dates; the mean is their sum, added in that order in double
// precision, divided by their count; the standard deviation the square root of the sum of the squares of
// each value less that mean (in double, unrounded), added in the same order, divided by count - 1; the
// median the middle value, or of an even count the two middle values added in double and halved; each
// rounded once to single precision. Where a pixel has no valid value, every statistic is NaN and the count
// 0; with fewer than two the standard deviation is NaN. A result beyond single precision's range is NaN too.
//
// Memory does not grow with the number of dates: a period's dates are read band by band of rows, as many
// rows as a fixed budget holds for that many dates, so each value of the cube is read once and held with
// those of its band alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "convert/compression.h"
#include "series/archive_dates.h"
#include "series/cube_layout.h"
#include "series/cube_reader.h"

namespace quorvel {

struct ClimatologyOptions {
  std::optional<std::pair<int, int>> base_years;  // the first and last, both included; nothing: every year
  Compression compression = Compression::kDeflate;
  std::string history;  // the line added to the cube's history
  // Bytes of values held at once (a band of rows of all a period's dates, and their statistics).
  std::size_t memory_budget = std::size_t{16} << 20;
  unsigned threads = 0;  // threads computing the statistics; 0: one per processor
  // Runs between the steps and between bands; what it raises abandons the climatology.
  std::function<void()> check_interrupted;
};

struct ClimatologyResult {
  PeriodKind kind = PeriodKind::kDekad;
  std::size_t entries = 0;            // periods of the year written
  std::size_t dates = 0;              // the cube's dates in the base years
  int first_year = 0, last_year = 0;  // the base years
};

// The kind of the cube's periods, all of one (KindOfDays), or Error naming the cube and the first date that
// is of no kind or of another.
PeriodKind KindOfCube(const CubeReader& cube);

// Writes the climatology of the cube at `cube` to `output` under a temporary name beside it, renamed into
// place when whole: any failure, an interruption among them, leaves no file and an earlier file of that name
// as it was. Raises Error for a cube that cannot be read, whose dates are not of one kind, with no date in
// the base years, and for an output that is the cube.
ClimatologyResult WriteClimatology(const std::string& cube, const std::string& output,
                                   const ClimatologyOptions& options);

// One pixel's statistics of `values`, its valid values in the order of their dates (reordered on return).
struct PixelStatistics {
  float mean, median, minimum, maximum, standard_deviation;
  std::uint32_t count;
};
PixelStatistics StatisticsOf(std::span<float> values);

// A climatology read back: its grid (that of the cube it was made of), what it was made of and its entries.
class ClimatologyReader {
 public:
  // Raises Error naming the file when it is no climatology of series/cube_layout.h's layout.
  explicit ClimatologyReader(const std::string& path);

  const CubeReader& cube() const { return mean_; }           // the grid, record and names of NAME_mean
  const std::string& variable() const { return variable_; }  // NAME, the cube's data variable
  PeriodKind kind() const { return kind_; }
  std::pair<int, int> base_years() const { return base_years_; }
  // The entry of period `number` of the year, or nothing when the climatology has none.
  std::optional<std::size_t> EntryOf(int number) const;
  // Rows and columns of one entry of one statistic (not the count), as floats.
  void Read(cube_layout::Statistic statistic, std::size_t entry, std::size_t first_row, std::size_t rows,
            std::size_t first_col, std::size_t cols, std::span<float> out) const;
  void ReadCount(std::size_t entry, std::size_t first_row, std::size_t rows, std::size_t first_col,
                 std::size_t cols, std::span<std::uint16_t> out) const;

 private:
  std::string path_;
  CubeReader mean_;
  std::string variable_;
  PeriodKind kind_ = PeriodKind::kDekad;
  std::pair<int, int> base_years_{0, 0};
  std::vector<int> numbers_;  // the period of the year of each entry
  int statistic_vars_[6] = {-1, -1, -1, -1, -1, -1};
};

}  // namespace quorvel
