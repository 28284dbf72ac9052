// The anomalies of a cube's dates against a climatology of it (series/climatology.h), each date against the
// climatology's entry for its period of the year, written as a cube of floats (series/cube_layout.h) or as
// one Cloud Optimized GeoTIFF per date.
//
// The arithmetic, from the date's value x and the entry's statistics, each a float, in double precision and
// rounded once to single precision (as numpy computes it from the floats in float64, then float32):
//   difference     x - normal                          (normal: the mean, or the median)
//   percent        (100 * x) / normal                  missing where the normal is 0 or below min_normal
//   standardized   (x - mean) / sd                     missing where sd is 0 or the count is below 2
//   vci            (100 * (x - min)) / (max - min)     missing where max = min
// Missing (NaN) also where x or a statistic is missing and where the result lies beyond single precision's
// range; no operation is ever invalid, divides by zero or overflows.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/compression.h"
#include "series/archive_dates.h"
#include "series/climatology.h"
#include "series/cube_layout.h"
#include "series/cube_reader.h"

namespace quorvel {

struct AnomalyOptions {
  cube_layout::AnomalyKind kind = cube_layout::AnomalyKind::kDifference;
  // The normal of a difference or a percent: kMean or kMedian.
  cube_layout::Statistic of = cube_layout::Statistic::kMean;
  double min_normal = 0;  // percent: normals below it are missing
  // The dates whose periods start from `from` to `to`, both included; nothing: from the first, to the last.
  std::optional<CivilDate> from, to;
};

// The anomaly of one value against its statistics (NaN where missing), by the formulas above.
struct Normals {
  float normal = 0, mean = 0, sd = 0, minimum = 0, maximum = 0;
  unsigned count = 0;
};
float AnomalyOf(const AnomalyOptions& options, float x, const Normals& normals);

class Anomalies {
 public:
  // Opens the cube and the climatology and checks that they fit: the same grid (size, pixel centres and
  // coordinate system), the same kind of images where both record it, the same kind of periods, an entry for
  // the period of the year of every date chosen, and at least one date chosen. Raises Error saying what
  // differs, before anything is written.
  Anomalies(const std::string& cube, const std::string& climatology, const AnomalyOptions& options);

  const CubeReader& cube() const { return cube_; }
  const ClimatologyReader& climatology() const { return climatology_; }
  const AnomalyOptions& options() const { return options_; }
  // The cube's dates chosen, in the order of their periods.
  const std::vector<std::size_t>& dates() const { return dates_; }
  // The anomaly variable's name, units and long name.
  const cube_layout::VariableNames& names() const { return names_; }
  // How it is computed, in words, for the files' `comment`.
  const std::string& formula() const { return formula_; }

  // The anomalies of date dates()[index] in a block of rows and columns, row by row.
  void Compute(std::size_t index, std::size_t first_row, std::size_t rows, std::size_t first_col,
               std::size_t cols, std::span<float> out) const;

  // The same in two steps, for dates that share an entry: the entry's statistics of a block, read once, then
  // the anomalies of each date from them.
  struct NormalsBlock {
    std::size_t entry = 0, first_row = 0, rows = 0, first_col = 0, cols = 0;
    std::vector<float> first, second;  // the normal, or the mean and sd, or the minimum and maximum
    std::vector<std::uint16_t> count;
  };
  // The climatology's entry of date dates()[index].
  std::size_t EntryOf(std::size_t index) const { return entries_.at(index); }
  void ReadNormals(std::size_t entry, std::size_t first_row, std::size_t rows, std::size_t first_col,
                   std::size_t cols, NormalsBlock& block) const;
  void Apply(std::size_t index, const NormalsBlock& block, std::span<float> out) const;

 private:
  std::string cube_path_;
  CubeReader cube_;
  ClimatologyReader climatology_;
  AnomalyOptions options_;
  std::vector<std::size_t> dates_;
  std::vector<std::size_t> entries_;  // the climatology's entry of each date chosen
  cube_layout::VariableNames names_;
  std::string formula_;
  std::array<float, 256> table_{};
};

struct AnomalyWriteOptions {
  Compression compression = Compression::kDeflate;
  std::string history;  // the line added to the cube's history
  // Runs between dates and blocks; what it raises abandons the file.
  std::function<void()> check_interrupted;
};

// Writes the anomalies of every date chosen as a cube at `output` (under a temporary name, renamed when
// whole: a failure leaves no file and an earlier one as it was). Refuses an output that is the cube or the
// climatology.
void WriteAnomalyCube(const Anomalies& anomalies, const std::string& output,
                      const AnomalyWriteOptions& options);

// The GeoTIFF's name of date dates()[index]: the variable's name and the period's first day,
// "ndvi_percent_2024-06-21.tif".
std::string AnomalyGeoTiffName(const Anomalies& anomalies, std::size_t index);

// Writes the anomalies of date dates()[index] as a Cloud Optimized GeoTIFF of floats at `path`, placed as the
// cube's images are (through the grid the cube records: a cube without that record is refused), whole or
// not at all.
void WriteAnomalyGeoTiff(const Anomalies& anomalies, std::size_t index, const std::string& path,
                         const AnomalyWriteOptions& options);

}  // namespace quorvel
