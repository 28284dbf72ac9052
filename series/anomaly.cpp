/*
 * Computes how far each image of a cube stands from the climatology of its period of the year, and
 * writes the result as a cube or as single GeoTIFFs. An Anomalies object first proves that cube
 * and climatology match, then fixes the chosen dates, the climatology entry of each, and the names
 * and formula of the result. After that every window goes the same way: ReadNormals fetches the
 * entry's statistics, Apply reads the cube's values and turns them into anomalies pixel by pixel
 * through AnomalyOf. The cube writer calls these two itself to share statistics between dates; the
 * GeoTIFF writer goes through Compute, which pairs them for one date.
 */
#include "series/anomaly.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "convert/bil_format.h"
#include "convert/float_geotiff.h"
#include "convert/geokeys.h"
#include "convert/georeference.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/output_files.h"
#include "series/cube_store.h"
#include "series/cube_writer.h"
#include "series/derived_cube.h"

namespace quorvel {

namespace layout = cube_layout;
using layout::AnomalyKind;
using layout::Statistic;

namespace {

// Missing values are NaN throughout, in input, statistics and output. NaN compares false with
// everything, so the code tests it with isnan and never with ==.
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();
// Bytes of values a block of the anomaly cube's rows holds at once.
constexpr std::size_t kBlockBytes = std::size_t{16} << 20;

// A double as the nearest float; NaN beyond single precision's range (never an overflow).
float ToFloat(double value) {
  // The range is tested before the cast because converting a double beyond float's range is
  // undefined in C++. An infinity fails the same test and becomes missing too.
  if (std::isnan(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
    return kMissing;
  return static_cast<float>(value);
}

double Real(const SixByteReal& r) {
  return static_cast<double>(ToExtended(r));
}

std::string Plural(PeriodKind kind) {
  return PeriodKindName(kind) + "s";
}

// What differs between the kinds two records hold, or nothing.
std::optional<std::string> KindDifference(const ImageHeader& a, const ImageHeader& b) {
  // The differences are tried in order and the first one found is the only one reported. The
  // constructor passes the climatology as a and the cube as b, so messages read climatology
  // against cube.
  if (a.ImageKind != b.ImageKind)
    return "image kind " + std::to_string(a.ImageKind) + " against " + std::to_string(b.ImageKind);
  if (a.LowestValid != b.LowestValid || a.HighestValid != b.HighestValid || a.MissingValue != b.MissingValue)
    return "other valid bytes or another missing value";
  // Slope and intercept must be equal exactly: the same byte under another calibration means
  // another quantity, and its statistics could not be subtracted or divided meaningfully.
  if (!(a.Slope == b.Slope) || !(a.Intercept == b.Intercept))
    return "calibration " + Shortest(Real(a.Slope)) + " * byte + " + Shortest(Real(a.Intercept)) +
           " against " + Shortest(Real(b.Slope)) + " * byte + " + Shortest(Real(b.Intercept));
  return std::nullopt;
}

}  // namespace

// Yields one pixel's anomaly from its value and the statistics its kind needs; the other members
// of n are not read. A missing value, a missing statistic or a zero divisor gives NaN, so no
// division by zero takes place.
float AnomalyOf(const AnomalyOptions& options, float x, const Normals& n) {
  if (std::isnan(x)) return kMissing;
  const double value = x;
  switch (options.kind) {
    case AnomalyKind::kDifference:
      if (std::isnan(n.normal)) return kMissing;
      return ToFloat(value - static_cast<double>(n.normal));
    case AnomalyKind::kPercent:
      // Zero has its own test because min_normal may be 0, and 0 < 0 would let it through to the
      // division. With a normal of 40 and x = 30 the result is 75 percent.
      if (std::isnan(n.normal) || n.normal == 0 || static_cast<double>(n.normal) < options.min_normal)
        return kMissing;
      return ToFloat((100.0 * value) / static_cast<double>(n.normal));
    case AnomalyKind::kStandardized:
      // A count below 2 is refused even if a deviation is present, since one value has no spread.
      // With mean 10, deviation 4 and x = 12 the result is 0.5.
      if (std::isnan(n.mean) || std::isnan(n.sd) || n.sd == 0 || n.count < 2) return kMissing;
      return ToFloat((value - static_cast<double>(n.mean)) / static_cast<double>(n.sd));
    case AnomalyKind::kVci:
      // The result is not clamped: with minimum 2 and maximum 8, x = 5 gives 50, but x = 11 gives
      // 150 and x = -1 gives -50, as happens when the cube holds dates beyond the climatology's
      // extremes.
      if (std::isnan(n.minimum) || std::isnan(n.maximum) || n.maximum == n.minimum) return kMissing;
      return ToFloat((100.0 * (value - static_cast<double>(n.minimum))) /
                     (static_cast<double>(n.maximum) - static_cast<double>(n.minimum)));
  }
  return kMissing;
}

// Everything that can make the pair unusable is checked here, so the later methods rely on equal
// grids and on an entry for every date. The checks come first, then the choice of dates, their
// entries, and last the texts.
Anomalies::Anomalies(const std::string& cube, const std::string& climatology, const AnomalyOptions& options)
    : cube_path_(cube), cube_(cube), climatology_(climatology), options_(options) {
  const std::string clim = climatology;
  const CubeGrid& a = cube_.grid();
  const CubeGrid& b = climatology_.cube().grid();
  const auto other = [&](const std::string& what, const std::string& how) {
    return Error(clim + " is a climatology of another " + what + " than " + cube + ": " + how);
  };
  if (a.rows != b.rows || a.cols != b.cols)
    throw other("grid", "size " + std::to_string(b.rows) + " x " + std::to_string(b.cols) +
                            " pixels against " + std::to_string(a.rows) + " x " + std::to_string(a.cols));
  // Pixel centres are compared without a tolerance: the statistics are applied pixel by pixel by
  // index, with no resampling.
  if (a.xs != b.xs || a.ys != b.ys) throw other("grid", "its pixel centres lie elsewhere");
  if (a.crs_wkt != b.crs_wkt) throw other("grid", "another coordinate system");
  // The kind of images can be compared only when both sides keep a record; if either lacks one,
  // this check is passed over.
  if (cube_.record() && climatology_.cube().record()) {
    if (const auto kind = KindDifference(*climatology_.cube().record(), *cube_.record()))
      throw other("kind of images", *kind);
  }
  const PeriodKind kind = KindOfCube(cube_);
  if (kind != climatology_.kind())
    throw Error(clim + " is a climatology of " + Plural(climatology_.kind()) + ", " + cube + " a cube of " +
                Plural(kind));

  // Both limits are inclusive and look at the period's first day only. With a lower limit of 5
  // January, a period starting on 1 January is left out even if it runs past the 5th.
  for (std::size_t i = 0; i < cube_.dates(); ++i) {
    const Period& p = cube_.periods()[i];
    if (options.from && p.start < *options.from) continue;
    if (options.to && p.start > *options.to) continue;
    dates_.push_back(i);
  }
  // dates_ holds indexes into the cube, now put in order of time whatever the cube's own order.
  // The stable sort keeps dates with the same start in cube order.
  std::stable_sort(dates_.begin(), dates_.end(), [this](std::size_t x, std::size_t y) {
    return cube_.periods()[x].start < cube_.periods()[y].start;
  });
  if (dates_.empty())
    throw Error(cube + " has no date from " + (options.from ? IsoText(*options.from) : "its first") + " to " +
                (options.to ? IsoText(*options.to) : "its last"));
  // entries_ runs parallel to dates_, so it must be filled after the sort. One chosen date without
  // an entry fails the whole construction instead of being skipped.
  for (const std::size_t date : dates_) {
    const int number = PeriodOfYear(cube_.periods()[date], kind);
    const std::optional<std::size_t> entry = climatology_.EntryOf(number);
    if (!entry)
      throw Error(clim + " has no entry for " + PeriodOfYearText(kind, number) + ", the period of " + cube +
                  "'s date " + IsoText(cube_.periods()[date].start));
    entries_.push_back(*entry);
  }
  // Only a cube of stored pixel values needs the table that ReadValues turns them into floats
  // with; otherwise table_ stays as it was initialised.
  if (cube_.values() == PixelValues::kStored) table_ = cube_.ByteValues();

  const layout::VariableNames& source = cube_.names();
  const std::string quantity = source.long_name.empty() ? source.name : source.long_name;
  const auto [first_year, last_year] = climatology_.base_years();
  const std::string over = " of each " + PeriodKindName(kind) + " over " + std::to_string(first_year) + "-" +
                           std::to_string(last_year);
  // This wording enters only the difference and percent texts; the other two kinds name their own
  // statistics.
  const std::string normal = options.of == Statistic::kMedian ? "median" : "mean";
  names_.name = layout::AnomalyVariable(source.name, options.kind);
  switch (options.kind) {
    case AnomalyKind::kDifference:
      names_.units = source.units;
      names_.long_name = quantity + ": difference from the " + normal + over;
      formula_ = "x - " + normal;
      break;
    case AnomalyKind::kPercent:
      names_.units = "%";
      names_.long_name = quantity + ": percent of the " + normal + over;
      formula_ = "(100 * x) / " + normal + ", missing where the " + normal + " is 0 or below " +
                 Shortest(options.min_normal);
      break;
    case AnomalyKind::kStandardized:
      names_.units = "1";
      names_.long_name = quantity + ": standardized anomaly" + over;
      formula_ =
          "(x - mean) / standard deviation, missing where the standard deviation is 0 or of fewer than "
          "two values";
      break;
    case AnomalyKind::kVci:
      names_.units = "%";
      names_.long_name = quantity + ": condition index" + over;
      formula_ = "(100 * (x - minimum)) / (maximum - minimum), missing where the maximum is the minimum";
      break;
  }
  formula_ += "; in double precision from the floats, rounded once to a float";
}

// Loads one window of an entry's statistics into block, replacing what it held. What first and
// second mean depends on the kind: the normal alone, mean and deviation, or minimum and maximum.
// Apply unpacks them by the same rule, so the two switches must change together.
void Anomalies::ReadNormals(std::size_t entry, std::size_t first_row, std::size_t rows, std::size_t first_col,
                            std::size_t cols, NormalsBlock& block) const {
  const std::size_t pixels = rows * cols;
  block = {entry, first_row, rows, first_col, cols, std::vector<float>(pixels), std::vector<float>(pixels),
           {}};
  const auto read = [&](Statistic statistic, std::vector<float>& into) {
    climatology_.Read(statistic, entry, first_row, rows, first_col, cols, std::span(into));
  };
  switch (options_.kind) {
    case AnomalyKind::kDifference:
    case AnomalyKind::kPercent: read(options_.of, block.first); return;
    case AnomalyKind::kStandardized:
      read(Statistic::kMean, block.first);
      read(Statistic::kStandardDeviation, block.second);
      // Only the standardized kind fills count; for the others it stays empty and must not be
      // indexed.
      block.count.resize(pixels);
      climatology_.ReadCount(entry, first_row, rows, first_col, cols, std::span(block.count));
      return;
    case AnomalyKind::kVci:
      read(Statistic::kMinimum, block.first);
      read(Statistic::kMaximum, block.second);
      return;
  }
}

// Computes the anomalies of date index, a position in dates_ and not in the cube, over the window
// that block records. One block can serve several dates as long as they share its entry.
void Anomalies::Apply(std::size_t index, const NormalsBlock& block, std::span<float> out) const {
  const std::size_t pixels = block.rows * block.cols;
  // Statistics of another entry would give plausible but wrong numbers, so a mismatch is an error.
  if (out.size() != pixels || block.entry != entries_.at(index))
    throw Error(cube_path_ + ": anomalies computed into a buffer of another size or against another entry");
  // The cube's values are read straight into out, and the loop below overwrites each with its
  // anomaly, so no second buffer is needed.
  cube_.ReadValues({dates_.at(index), 1, block.first_row, block.rows, block.first_col, block.cols}, table_,
                   out);
  // n is reused from pixel to pixel; that is sound because each kind sets every member that
  // AnomalyOf reads for it.
  Normals n;
  for (std::size_t p = 0; p < pixels; ++p) {
    switch (options_.kind) {
      case AnomalyKind::kDifference:
      case AnomalyKind::kPercent: n.normal = block.first[p]; break;
      case AnomalyKind::kStandardized:
        n.mean = block.first[p];
        n.sd = block.second[p];
        n.count = block.count[p];
        break;
      case AnomalyKind::kVci:
        n.minimum = block.first[p];
        n.maximum = block.second[p];
        break;
    }
    out[p] = AnomalyOf(options_, out[p], n);
  }
}

// Reads the statistics afresh on every call, which suits single windows; a caller going through
// many dates of one entry should keep a block and call Apply.
void Anomalies::Compute(std::size_t index, std::size_t first_row, std::size_t rows, std::size_t first_col,
                        std::size_t cols, std::span<float> out) const {
  NormalsBlock block;
  ReadNormals(entries_.at(index), first_row, rows, first_col, cols, block);
  Apply(index, block, out);
}

// Defines all dimensions, variables and attributes, then writes the coordinates, then the
// anomalies band by band, and only at the end commits the files. An exception on the way leaves
// without reaching the commit.
void WriteAnomalyCube(const Anomalies& anomalies, const std::string& output,
                      const AnomalyWriteOptions& options) {
  const auto check = [&options] {
    if (options.check_interrupted) options.check_interrupted();
  };
  const CubeReader& cube = anomalies.cube();
  // Identities are compared, not path texts, so another spelling of an input's path is caught as
  // well. This must come before the store is created, while the inputs are still only being read.
  if (const auto identity = File::IdentityOf(output)) {
    if (identity == File::IdentityOf(cube.path())) throw CreateFileError(output, "it is the input cube");
    if (identity == File::IdentityOf(anomalies.climatology().cube().path()))
      throw CreateFileError(output, "it is the climatology");
  }
  check();
  const std::vector<std::size_t>& dates = anomalies.dates();
  const std::size_t times = dates.size(), rows = cube.grid().rows, cols = cube.grid().cols;
  // A NetCDF file or a Zarr store by the output's name.
  OutputFiles files;  // declared before the store: an abandoned store ends before its files are removed
  const std::unique_ptr<StoreWriter> made = CreateStore(output, files);
  StoreWriter& store = *made;
  const DerivedFrame frame = DefineDerivedFrame(store, cube, times, options.history);
  const int time_var = store.DefineVariable(layout::kTime, ValueType::kDouble, {frame.time_dim});
  store.PutText(time_var, "standard_name", "time");
  store.PutText(time_var, "long_name", "first day of each image's period");
  store.PutText(time_var, "units", layout::kTimeUnits);
  store.PutText(time_var, "calendar", "standard");
  store.PutText(time_var, "axis", "T");
  store.PutText(time_var, layout::kBounds, layout::kTimeBounds);
  const int bounds_var =
      store.DefineVariable(layout::kTimeBounds, ValueType::kDouble, {frame.time_dim, frame.bounds_dim});
  const int image_var = store.DefineVariable(layout::kImage, ValueType::kString, {frame.time_dim});
  store.PutText(image_var, "long_name", "the image file of each date");
  const layout::VariableNames& names = anomalies.names();
  const int value_var =
      store.DefineVariable(names.name, ValueType::kFloat, {frame.time_dim, frame.y_dim, frame.x_dim});
  store.PutText(value_var, layout::kLongName, names.long_name);
  if (!names.units.empty()) store.PutText(value_var, layout::kUnits, names.units);
  store.PutText(value_var, layout::kGridMapping, layout::kCrs);
  // The fill value is the same NaN that the computation stores, so missing anomalies need no
  // translation on writing.
  store.PutFloat(value_var, layout::kFillValue, kMissing);
  store.PutText(value_var, "comment", anomalies.formula());
  const CubeChunks chunks = CubeChunksFor(times, rows, cols);
  store.SetChunks(value_var, {chunks.time, chunks.y, chunks.x});
  store.SetCompression(
      value_var, options.compression,
      options.compression == Compression::kZstd ? layout::kZstdLevel : layout::kDeflateLevel);
  store.EndDefinitions();
  WriteDerivedFrame(store, frame, cube);

  // bounds is a flat times x 2 array: date t has its start at 2t and the day after its period at
  // 2t + 1, so the upper bound is exclusive.
  std::vector<double> starts, bounds;
  std::vector<std::string> images;
  for (const std::size_t date : dates) {
    const Period& p = cube.periods()[date];
    starts.push_back(layout::TimeOf(p));
    bounds.push_back(layout::TimeOf(p));
    bounds.push_back(layout::DayAfter(p));
    images.push_back(cube.images()[date]);
  }
  store.Write(time_var, {0}, {times}, starts.data());
  store.Write(bounds_var, {0, 0}, {times, 2}, bounds.data());
  store.WriteStrings(image_var, images);

  // Bands of whole chunks of rows, as many as the block holds (the values and two statistics).
  std::size_t band_rows =
      std::max<std::size_t>(1, kBlockBytes / std::max<std::size_t>(1, cols * 3 * sizeof(float)));
  // Rounded down to whole chunks so that a band does not end inside one. With 1000 columns, 16 MiB
  // / 12000 bytes gives 1398 rows, and chunks of 256 rows bring that to 1280. If not even one
  // chunk fits, the count stays as it is.
  if (band_rows >= chunks.y) band_rows -= band_rows % chunks.y;
  band_rows = std::min(band_rows, rows);
  // The dates of each entry together, so that an entry's statistics are read once for all of them.
  std::vector<std::vector<std::size_t>> by_entry;
  // t is the position in the output's time axis; by_entry maps each climatology entry to its
  // positions. Entries that no date uses remain empty lists and are skipped below.
  for (std::size_t t = 0; t < times; ++t) {
    const std::size_t entry = anomalies.EntryOf(t);
    if (by_entry.size() <= entry) by_entry.resize(entry + 1);
    by_entry[entry].push_back(t);
  }
  std::vector<float> values;
  Anomalies::NormalsBlock normals;
  for (std::size_t entry = 0; entry < by_entry.size(); ++entry) {
    if (by_entry[entry].empty()) continue;
    for (std::size_t r0 = 0; r0 < rows; r0 += band_rows) {
      check();
      const std::size_t height = std::min(band_rows, rows - r0);
      anomalies.ReadNormals(entry, r0, height, 0, cols, normals);
      // The last band may be shorter, and Apply insists on the exact size: 2600 rows in bands of
      // 1280 give heights 1280, 1280 and 40.
      values.resize(height * cols);
      for (const std::size_t t : by_entry[entry]) {
        check();
        anomalies.Apply(t, normals, std::span(values));
        store.Write(value_var, {t, r0, 0}, {1, height, cols}, values.data());
      }
    }
  }
  // The store is closed before the commit so that its data are complete when the files take their
  // final names.
  store.Close();
  // The commit point: an interruption that comes before the rename leaves an earlier file as it was.
  check();
  files.Commit();
}

std::string AnomalyGeoTiffName(const Anomalies& anomalies, std::size_t index) {
  const Period& p = anomalies.cube().periods()[anomalies.dates().at(index)];
  return anomalies.names().name + "_" + IsoText(p.start) + ".tif";
}

// Writes one date, index being a position in dates(). Placement needs the image record, since the
// coordinate system and transform are derived from it and not from the cube's pixel centres.
void WriteAnomalyGeoTiff(const Anomalies& anomalies, std::size_t index, const std::string& path,
                         const AnomalyWriteOptions& options) {
  const CubeReader& cube = anomalies.cube();
  if (!cube.record())
    throw Error(cube.path() +
                " keeps no record of its images' grid (an earlier Quorvel wrote it): a GeoTIFF "
                "cannot be placed; stack its images anew");
  const Georeference place = GeoreferenceOf(*cube.record());
  if (!place.crs)
    throw Error(cube.path() + ": the grid it records has no coordinate system: " + place.why_none);
  Period period = cube.periods()[anomalies.dates().at(index)];
  // The kind is worked out from the period's own days, with kListed where they fit none. Only this
  // local copy changes, and it serves the description text alone.
  period.kind = KindOfDays(period).value_or(PeriodKind::kListed);

  FloatGrid grid;
  grid.width = static_cast<int>(cube.grid().cols);
  grid.height = static_cast<int>(cube.grid().rows);
  // The writer asks for windows as x, y, width, height, whereas Compute takes rows before columns,
  // hence the changed order. The lambda refers to index and anomalies by reference, so grid must
  // not outlive this call.
  grid.read = [&](int x0, int y0, int width, int height, std::span<float> out) {
    anomalies.Compute(index, static_cast<std::size_t>(y0), static_cast<std::size_t>(height),
                      static_cast<std::size_t>(x0), static_cast<std::size_t>(width), out);
  };
  FloatGeoTiffOptions tiff;
  tiff.compression = options.compression;
  tiff.placement = GeoTiffPlacementOf(*place.crs, *place.transform);
  tiff.description = anomalies.names().long_name + "\n" + PeriodText(period) + "\n" + anomalies.formula();
  tiff.check_interrupted = options.check_interrupted;
  WriteFloatGeoTiff(path, grid, tiff);
}

}  // namespace quorvel
