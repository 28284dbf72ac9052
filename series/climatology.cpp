/*
 * Turns a cube of dated images into per-pixel statistics for each period of the year, and opens
 * the result again for reading. Writing groups the cube's dates by their number within the year,
 * defines the whole output store, and then works through one group and one band of rows at a time:
 * read the band's dates, compute on several threads, write six variables. The output takes its
 * final name only after the store is closed. The reader checks kind, base years, numbering and
 * shapes once on opening, so that its later block reads need only check their ranges. Writer and
 * reader both index the statistic variables by the value of the Statistic enum.
 */
#include "series/climatology.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/errors.h"
#include "platform/extended_math.h"
#include "platform/file.h"
#include "platform/output_files.h"
#include "platform/thread.h"
#include "series/cube_store.h"
#include "series/cube_writer.h"
#include "series/derived_cube.h"

namespace quorvel {

namespace layout = cube_layout;
using layout::Statistic;

namespace {

// Stands for a missing value in the results and is also the fill value declared for the float
// variables, so a pixel without data reads back as NaN.
constexpr float kMissing = std::numeric_limits<float>::quiet_NaN();
// The fewest pixels worth a thread of their own.
constexpr std::size_t kPixelsPerThread = 4096;

// A double as the nearest float; NaN beyond single precision's range (never an overflow).
float ToFloat(double value) {
  // The range is tested before the cast because converting a double beyond a float's range is
  // undefined in C++. Infinities fail the same test and become NaN.
  if (std::isnan(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
    return kMissing;
  return static_cast<float>(value);
}

// The inverse of PeriodKindName for the four kinds a climatology can have. The name of a listed
// period finds nothing, so the reader refuses it.
std::optional<PeriodKind> KindNamed(const std::string& name) {
  for (const PeriodKind kind :
       {PeriodKind::kDay, PeriodKind::kPentad, PeriodKind::kDekad, PeriodKind::kMonth}) {
    if (PeriodKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

// "dekad of the year, 1 to 36".
std::string NumberText(PeriodKind kind) {
  const std::string range = ", 1 to " + std::to_string(PeriodsInYear(kind));
  if (kind == PeriodKind::kDay) return "day of the year on the calendar of a leap year" + range;
  return PeriodKindName(kind) + " of the year" + range;
}

// One band of rows of a period's dates, date after date, and the statistics of its pixels.
struct Band {
  // The value of pixel p on date k lies at k * pixels + p, where p counts along the band's rows.
  // Only one of the two value buffers is filled in a run, and an empty `floats` is what tells
  // BandStatistics to go through the byte table.
  std::size_t dates = 0, pixels = 0;
  std::vector<std::uint8_t> bytes;  // a cube of stored bytes
  std::vector<float> floats;        // a cube of physical values
  // The physical value of each stored byte. The table belongs to WriteClimatology and must outlive
  // the band.
  const std::array<float, 256>* table = nullptr;
  // The position in this array must equal the value of the Statistic enum, since WriteClimatology
  // writes statistics[s] to variables[s]. The count comes last, as variable 5.
  std::vector<float> statistics[5];  // mean, median, minimum, maximum, standard deviation
  std::vector<std::uint16_t> count;
};

// The statistics of the band's pixels `first` to `end` - 1.
void BandStatistics(Band& band, std::size_t first, std::size_t end) {
  // One scratch buffer serves all pixels of the run. StatisticsOf reorders it, which does no harm
  // because the next pixel overwrites it from the front.
  std::vector<float> values(band.dates);
  const bool bytes = band.floats.empty();
  for (std::size_t p = first; p < end; ++p) {
    std::size_t valid = 0;
    for (std::size_t k = 0; k < band.dates; ++k) {
      const std::size_t at = k * band.pixels + p;
      const float v = bytes ? (*band.table)[band.bytes[at]] : band.floats[at];
      // Valid values are packed at the front in date order. With dates holding 3, NaN, 5 the
      // buffer starts 3, 5 and `valid` is 2, so the missing date takes no part in any statistic.
      if (!std::isnan(v)) values[valid++] = v;
    }
    const PixelStatistics s = StatisticsOf(std::span(values).first(valid));
    band.statistics[0][p] = s.mean;
    band.statistics[1][p] = s.median;
    band.statistics[2][p] = s.minimum;
    band.statistics[3][p] = s.maximum;
    band.statistics[4][p] = s.standard_deviation;
    band.count[p] = static_cast<std::uint16_t>(s.count);
  }
}

// The band's statistics on `threads` threads, each a run of pixels of its own.
void ComputeBand(Band& band, unsigned threads) {
  // Small bands do not repay the cost of starting threads. 10000 pixels are worth 10000 / 4096 = 2
  // threads even when 8 are allowed, and a band below 8192 pixels is computed on the calling
  // thread.
  const std::size_t wanted = std::max<std::size_t>(1, band.pixels / kPixelsPerThread);
  const std::size_t workers = std::min<std::size_t>(threads, wanted);
  if (workers <= 1) {
    BandStatistics(band, 0, band.pixels);
    return;
  }
  std::vector<std::jthread> running;
  // Rounded up so that the runs cover every pixel. 12290 pixels on 3 threads give runs of 4097,
  // 4097 and 4096, the last cut off at the band's end.
  const std::size_t each = (band.pixels + workers - 1) / workers;
  for (std::size_t w = 0; w < workers; ++w) {
    const std::size_t first = w * each, end = std::min(band.pixels, first + each);
    if (first >= end) break;
    // The bounds are captured by value because they change with the loop, the band by reference
    // because it outlives the threads. No lock is needed: the inputs are only read, and each
    // thread writes elements of its own.
    running.push_back(StartThread([&band, first, end] { BandStatistics(band, first, end); }));
  }
}  // the threads are joined here

}  // namespace

// The values must hold no NaN, which would spoil the sums and the ordering. For 4, 1, 3, 2 the sum
// is 10 and the mean 2.5, the squares add up to 5 and give a deviation of sqrt(5 / 3), about
// 1.291, and the median is (2 + 3) / 2 = 2.5.
PixelStatistics StatisticsOf(std::span<float> values) {
  // Every statistic starts as missing, so an empty span returns at once with count 0, and a single
  // value keeps a missing standard deviation.
  PixelStatistics s{kMissing, kMissing, kMissing,
                    kMissing, kMissing, static_cast<std::uint32_t>(values.size())};
  if (values.empty()) return s;
  const std::size_t n = values.size();
  double sum = 0;
  float lowest = values[0], highest = values[0];
  for (const float v : values) {
    sum += static_cast<double>(v);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  const double mean = sum / static_cast<double>(n);
  s.mean = ToFloat(mean);
  s.minimum = lowest;
  s.maximum = highest;
  if (n >= 2) {
    double squares = 0;
    // This second pass has to come before the median is sought: nth_element reorders the values,
    // and a sum in another order can round differently.
    for (const float v : values) {
      const double d = static_cast<double>(v) - mean;
      squares += d * d;
    }
    const double variance = squares / static_cast<double>(n - 1);
    // The root in extended precision rounds to the float nearest the exact root: 64 bits are more than twice
    // a float's 24 and two.
    s.standard_deviation = ToFloat(static_cast<double>(math::Sqrt(static_cast<long double>(variance))));
  }
  // A full sort is not needed. nth_element puts the value of rank n / 2 in its place with nothing
  // larger before it, so for an even count the other middle value is the largest of those before
  // it.
  const std::size_t middle = n / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
  const float high = values[middle];
  if (n % 2 == 1) {
    s.median = high;
  } else {
    const float low = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    // Added as doubles, since the sum of two large floats could exceed a float's range although
    // their mean does not.
    s.median = ToFloat((static_cast<double>(low) + static_cast<double>(high)) / 2);
  }
  return s;
}

// The first date sets the kind and every later one is compared with it. A cube without dates is
// refused here, which WriteClimatology relies on when it looks at periods[0].
PeriodKind KindOfCube(const CubeReader& cube) {
  if (cube.dates() == 0) throw Error(cube.path() + " holds no date");
  std::optional<PeriodKind> first;
  for (std::size_t i = 0; i < cube.dates(); ++i) {
    const Period& period = cube.periods()[i];
    const std::optional<PeriodKind> kind = KindOfDays(period);
    const std::string date =
        "date " + std::to_string(i + 1) + " (" + IsoText(period.start) + " to " + IsoText(period.end) + ")";
    if (!kind)
      throw Error(cube.path() + ": " + date +
                  " is no day, pentad, dekad or month: a climatology gathers periods of the year");
    if (!first) first = kind;
    if (*kind != *first)
      throw Error(cube.path() + ": " + date + " is a " + PeriodKindName(*kind) + ", date 1 a " +
                  PeriodKindName(*first) + ": a climatology gathers periods of one kind");
  }
  return *first;
}

// Everything that can be refused from the dates and paths is checked before the output store is
// created. After that the order is fixed: definitions, coordinates, bands, close, commit.
ClimatologyResult WriteClimatology(const std::string& cube_path, const std::string& output,
                                   const ClimatologyOptions& options) {
  // An empty callback is skipped. What it throws passes through this function and leaves the
  // output uncommitted.
  const auto check = [&options] {
    if (options.check_interrupted) options.check_interrupted();
  };
  const CubeReader cube(cube_path);
  const PeriodKind kind = KindOfCube(cube);
  const std::vector<Period>& periods = cube.periods();
  int first_year = periods[0].start.year, last_year = first_year;
  for (const Period& p : periods) {
    first_year = std::min(first_year, p.start.year);
    last_year = std::max(last_year, p.start.year);
  }
  // Given base years replace the cube's own span and may reach beyond it. A first year after the
  // last matches no date and ends in the error below.
  if (options.base_years) std::tie(first_year, last_year) = *options.base_years;

  // The dates of each period of the year within the base years, in the order of their dates.
  std::map<int, std::vector<std::size_t>> entries;
  std::size_t used = 0;
  // A period belongs to the year of its first day. The map is ordered by number, so entries come
  // out in the order of the year, and a period that has no date gets no entry. 11 to 20 July of
  // any base year goes to dekad 6 * 3 + 2 = 20.
  for (std::size_t i = 0; i < cube.dates(); ++i) {
    const Period& p = periods[i];
    if (p.start.year < first_year || p.start.year > last_year) continue;
    entries[PeriodOfYear(p, kind)].push_back(i);
    ++used;
  }
  const std::string base = std::to_string(first_year) + "-" + std::to_string(last_year);
  if (entries.empty()) throw Error(cube_path + " has no date in the base years " + base);
  for (auto& [number, dates] : entries) {
    // The cube's dates need not be in order, but the sums are defined in date order. Dates with
    // equal starts keep the cube's order, and each of them counts.
    std::stable_sort(dates.begin(), dates.end(),
                     [&](std::size_t a, std::size_t b) { return periods[a].start < periods[b].start; });
  }
  // Compared by the files' identity rather than by the text of the paths, and before the store is
  // created, so that the input is not replaced by its own climatology.
  if (const auto identity = File::IdentityOf(output); identity && identity == File::IdentityOf(cube_path))
    throw CreateFileError(output, "it is the input cube");
  // Only a cube of stored bytes looks values up here. For a cube of physical values the table is
  // left unused.
  const std::array<float, 256> table =
      cube.values() == PixelValues::kStored ? cube.ByteValues() : std::array<float, 256>{};
  check();

  const CubeGrid& grid = cube.grid();
  const std::size_t rows = grid.rows, cols = grid.cols, times = entries.size();
  const layout::VariableNames& names = cube.names();
  // A NetCDF file or a Zarr store by the output's name.
  OutputFiles files;  // declared before the store: an abandoned store ends before its files are removed
  const std::unique_ptr<StoreWriter> made = CreateStore(output, files);
  StoreWriter& store = *made;
  const DerivedFrame frame = DefineDerivedFrame(store, cube, times, options.history);
  const int time_var = store.DefineVariable(layout::kTime, ValueType::kDouble, {frame.time_dim});
  store.PutText(time_var, "standard_name", "time");
  store.PutText(time_var, "long_name",
                "first day of each period of the year in the first base year that has it");
  store.PutText(time_var, "units", layout::kTimeUnits);
  store.PutText(time_var, "calendar", "standard");
  store.PutText(time_var, "axis", "T");
  store.PutText(time_var, layout::kClimatology, layout::kClimatologyBounds);
  const int bounds_var = store.DefineVariable(layout::kClimatologyBounds, ValueType::kDouble,
                                              {frame.time_dim, frame.bounds_dim});
  const int number_var = store.DefineVariable(layout::kPeriodOfYear, ValueType::kInt, {frame.time_dim});
  store.PutText(number_var, "long_name", NumberText(kind));

  const std::string over = PeriodKindName(kind) + " over " + base;
  const std::string quantity = names.long_name.empty() ? names.name : names.long_name;
  const CubeChunks chunks = CubeChunksFor(times, rows, cols);
  const int level = options.compression == Compression::kZstd ? layout::kZstdLevel : layout::kDeflateLevel;
  int variables[6];
  // Defines the six variables and keeps their ids by enum value. The count differs from the others
  // in type, units and fill, while grid mapping, chunks and compression are common to all.
  for (const Statistic statistic : layout::kStatistics) {
    const int index = static_cast<int>(statistic);
    const bool count = statistic == Statistic::kCount;
    const int v = store.DefineVariable(layout::StatisticVariable(names.name, statistic),
                                       count ? ValueType::kUshort : ValueType::kFloat,
                                       {frame.time_dim, frame.y_dim, frame.x_dim});
    variables[index] = v;
    const std::string method = layout::StatisticMethod(statistic);
    if (count) {
      store.PutText(v, layout::kLongName, "number of valid values of " + quantity + " of each " + over);
      store.PutText(v, layout::kStandardName, "number_of_observations");
      store.PutText(v, layout::kUnits, "1");
      // The count needs no fill value: it is written for every pixel, and 0 is a real result that
      // says no date was valid.
      store.SetNoFill(v);
    } else {
      const std::string what = statistic == Statistic::kStandardDeviation ? "standard deviation" : method;
      store.PutText(v, layout::kLongName, quantity + ": " + what + " of each " + over);
      if (!names.standard_name.empty()) store.PutText(v, layout::kStandardName, names.standard_name);
      if (!names.units.empty()) store.PutText(v, layout::kUnits, names.units);
      store.PutFloat(v, layout::kFillValue, kMissing);
      // The CF form for climatological time has two parts, one within years and one over years.
      // Only the second changes with the statistic.
      store.PutText(v, layout::kCellMethods, "time: mean within years time: " + method + " over years");
      store.PutText(v, layout::kAncillaryVariables, layout::StatisticVariable(names.name, Statistic::kCount));
      if (statistic == Statistic::kStandardDeviation)
        store.PutText(v, "comment", "sample standard deviation (n - 1); missing where fewer than two values");
      if (statistic == Statistic::kMedian)
        store.PutText(v, "comment", "of an even number of values, the mean of the two middle ones");
    }
    store.PutText(v, layout::kGridMapping, layout::kCrs);
    store.SetChunks(v, {chunks.time, chunks.y, chunks.x});
    store.SetCompression(v, options.compression, level);
  }
  // These three global attributes are what ClimatologyReader looks for to recognise the file, so
  // their names and types must stay in step with it.
  store.PutText(StoreWriter::kGlobal, layout::kClimatologyOf, names.name);
  store.PutText(StoreWriter::kGlobal, layout::kClimatologyPeriod, PeriodKindName(kind));
  store.PutInts(StoreWriter::kGlobal, layout::kClimatologyBaseYears, {first_year, last_year});
  // All dimensions, variables and attributes are defined above this call, and data are written
  // only below it.
  store.EndDefinitions();
  WriteDerivedFrame(store, frame, cube);

  // Each entry's time: the period in the first base year that has it; its bounds to the day after it in the
  // last (only 29 February is missing from some years).
  std::vector<double> starts, bounds;
  std::vector<std::int32_t> numbers;
  // The two searches run from opposite ends of the base years. For 1991 to 2020, dekad 6 starts on
  // 1991-02-21 and its bounds end on 2020-03-01, the day after the last dekad. Day 60 starts on
  // 1992-02-29, as 1991 has no such day.
  for (const auto& [number, dates] : entries) {
    std::optional<Period> first, last;
    for (int year = first_year; year <= last_year && !first; ++year) first = PeriodInYear(kind, number, year);
    for (int year = last_year; year >= first_year && !last; --year) last = PeriodInYear(kind, number, year);
    if (!first) first = last = periods[dates.front()];  // 29 February of a base without a leap year
    starts.push_back(layout::TimeOf(*first));
    bounds.push_back(layout::TimeOf(*first));
    bounds.push_back(layout::DayAfter(*last));
    numbers.push_back(number);
  }
  store.Write(time_var, {0}, {times}, starts.data());
  store.Write(bounds_var, {0, 0}, {times, 2}, bounds.data());
  store.Write(number_var, {0}, {times}, numbers.data());

  // hardware_concurrency may return 0 when the number is not known, hence at least one thread.
  const unsigned threads =
      options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  const bool stored = cube.values() == PixelValues::kStored;
  // One band for every period, its buffers reused: freed buffers of other sizes would stay with the process.
  Band band;
  band.table = &table;
  std::size_t entry = 0;
  for (const auto& [number, dates] : entries) {
    // As many rows as the budget holds for this many dates, whole chunks of rows where it holds more.
    const std::size_t n = dates.size();
    // One pixel costs its values on all n dates plus five floats and a 16-bit count. With 30 dates
    // of stored bytes that is 30 + 20 + 2 = 52 bytes, so 7200 columns and a budget of 16 MiB allow
    // 44 rows.
    const std::size_t per_pixel =
        n * (stored ? 1 : sizeof(float)) + 5 * sizeof(float) + sizeof(std::uint16_t);
    // The inner maximum avoids a division by zero for a grid without columns. The outer one lets
    // the loop advance by a row even when a single row exceeds the budget.
    std::size_t band_rows =
        std::max<std::size_t>(1, options.memory_budget / std::max<std::size_t>(1, cols * per_pixel));
    // Whole chunks keep a compressed chunk from being written in two parts. With chunks of 10
    // rows, 44 rows become 40. A band smaller than a chunk is left as it is.
    if (band_rows >= chunks.y) band_rows -= band_rows % chunks.y;
    band_rows = std::min(band_rows, rows);
    for (std::size_t r0 = 0; r0 < rows; r0 += band_rows) {
      check();
      const std::size_t height = std::min(band_rows, rows - r0), pixels = height * cols;
      band.dates = n;
      band.pixels = pixels;
      if (stored) {
        band.bytes.resize(n * pixels);
      } else {
        band.floats.resize(n * pixels);
      }
      // Dates are read in the sorted order of the group, one after another in the buffer, which
      // gives BandStatistics each pixel's values in date order.
      for (std::size_t k = 0; k < n; ++k) {
        const CubeBlock block{dates[k], 1, r0, height, 0, cols};
        if (stored) {
          cube.Read(block, std::span(band.bytes).subspan(k * pixels, pixels));
        } else {
          cube.Read(block, std::span(band.floats).subspan(k * pixels, pixels));
        }
      }
      for (auto& s : band.statistics) s.resize(pixels);
      band.count.resize(pixels);
      ComputeBand(band, threads);
      check();
      for (int s = 0; s < 5; ++s)
        store.Write(variables[s], {entry, r0, 0}, {1, height, cols}, band.statistics[s].data());
      store.Write(variables[5], {entry, r0, 0}, {1, height, cols}, band.count.data());
    }
    // Advances with the map's order, the same order in which the times, bounds and numbers were
    // written, so entry e means the same period in every variable.
    ++entry;
  }
  // The store is closed before the commit, so that the files are complete when they are renamed.
  store.Close();
  // The commit point: an interruption that comes before the rename leaves an earlier file as it was.
  check();
  files.Commit();
  return {kind, times, used, first_year, last_year};
}

namespace {

// The name of the cube's variable a climatology at `path` was made of.
std::string ClimatologyVariableOf(const std::string& path) {
  const std::unique_ptr<CubeSource> file = OpenCubeSource(path);
  const std::optional<std::string> name = file->Text(CubeSource::kGlobal, layout::kClimatologyOf);
  if (!name) throw Error(path + " is no climatology: it has no global attribute " + layout::kClimatologyOf);
  return *name;
}

}  // namespace

// mean_ is initialised before variable_, so the name comes from the helper, which also refuses a
// file without the attribute. That is why the attribute can be read again below without a test.
ClimatologyReader::ClimatologyReader(const std::string& path)
    : path_(path), mean_(path, layout::StatisticVariable(ClimatologyVariableOf(path), Statistic::kMean)) {
  const CubeSource& file = mean_.file();
  variable_ = *file.Text(CubeSource::kGlobal, layout::kClimatologyOf);
  const std::optional<PeriodKind> kind =
      KindNamed(file.Text(CubeSource::kGlobal, layout::kClimatologyPeriod).value_or(""));
  if (!kind)
    throw Error(path + " is no climatology: its " + layout::kClimatologyPeriod + " is no kind of period");
  kind_ = *kind;
  const std::optional<std::vector<double>> years =
      file.Doubles(CubeSource::kGlobal, layout::kClimatologyBaseYears);
  // NaN is refused before the conversion below, since casting it to int is undefined. The clamp
  // then keeps any other number within an int, so 12000 becomes 9999.
  if (!years || years->size() != 2 || std::isnan((*years)[0]) || std::isnan((*years)[1]))
    throw Error(path + " is no climatology: it has no " + layout::kClimatologyBaseYears);
  base_years_ = {static_cast<int>(std::clamp((*years)[0], 0.0, 9999.0)),
                 static_cast<int>(std::clamp((*years)[1], 0.0, 9999.0))};

  const std::size_t entries = mean_.dates();
  const int number_var = file.Variable(layout::kPeriodOfYear);
  if (file.ShapeOf(number_var) != std::vector<std::size_t>{entries})
    throw Error(path + ": its " + layout::kPeriodOfYear + " variable does not number each entry");
  numbers_.resize(entries);
  if (entries > 0) file.Read(number_var, {0}, {entries}, numbers_.data());
  // A number outside the kind's range, such as dekad 37, makes the whole file unusable rather than
  // an entry that no date could find.
  for (const int number : numbers_) {
    if (number < 1 || number > PeriodsInYear(kind_))
      throw Error(path + ": its " + layout::kPeriodOfYear + " holds " + std::to_string(number) + ", not a " +
                  PeriodKindName(kind_) + " of the year");
  }
  // All six variables must have the shape of entries by rows by columns. Read and ReadCount depend
  // on this, as they check a block against the mean's grid alone.
  const std::vector<std::size_t> shape{entries, mean_.grid().rows, mean_.grid().cols};
  for (const Statistic statistic : layout::kStatistics) {
    const int v = file.Variable(layout::StatisticVariable(variable_, statistic));
    if (file.ShapeOf(v) != shape)
      throw Error(path + ": its " + layout::StatisticVariable(variable_, statistic) +
                  " variable is not of the "
                  "shape of the others");
    statistic_vars_[static_cast<int>(statistic)] = v;
  }
}

// A plain search, as the numbers may have gaps and the position need not follow from the number.
// If a number is repeated, its first entry is returned.
std::optional<std::size_t> ClimatologyReader::EntryOf(int number) const {
  for (std::size_t e = 0; e < numbers_.size(); ++e) {
    if (numbers_[e] == number) return e;
  }
  return std::nullopt;
}

// `out` must hold exactly rows * cols values, and it receives them row by row. The count is
// refused because its variable holds 16-bit whole numbers, which ReadCount returns.
void ClimatologyReader::Read(Statistic statistic, std::size_t entry, std::size_t first_row, std::size_t rows,
                             std::size_t first_col, std::size_t cols, std::span<float> out) const {
  if (statistic == Statistic::kCount) throw Error(path_ + ": the count is read as whole numbers");
  if (entry >= numbers_.size() || first_row + rows > mean_.grid().rows ||
      first_col + cols > mean_.grid().cols || out.size() != rows * cols)
    throw Error(path_ + ": a block beyond the climatology");
  // An empty block within the grid is a valid request and ends here, without a read of the file.
  if (out.empty()) return;
  mean_.file().Read(statistic_vars_[static_cast<int>(statistic)], {entry, first_row, first_col},
                    {1, rows, cols}, out.data());
}

// The same range rules as Read. A pixel without valid values gives 0 here where the other
// statistics give NaN.
void ClimatologyReader::ReadCount(std::size_t entry, std::size_t first_row, std::size_t rows,
                                  std::size_t first_col, std::size_t cols,
                                  std::span<std::uint16_t> out) const {
  if (entry >= numbers_.size() || first_row + rows > mean_.grid().rows ||
      first_col + cols > mean_.grid().cols || out.size() != rows * cols)
    throw Error(path_ + ": a block beyond the climatology");
  if (out.empty()) return;
  mean_.file().Read(statistic_vars_[static_cast<int>(Statistic::kCount)], {entry, first_row, first_col},
                    {1, rows, cols}, out.data());
}

}  // namespace quorvel
