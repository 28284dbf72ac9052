#include "series/zonal_statistics.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <span>
#include <system_error>
#include <thread>

#include "convert/georeference.h"
#include "platform/errors.h"
#include "platform/fp.h"
#include "platform/thread.h"

namespace quorvel {

namespace {

std::string Shortest(double value) {
  char buffer[40];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// Beyond any map coordinate of the earth, in metres, degrees or radians: a corner farther out has no place.
constexpr double kFarthest = 1e15;

// The columns whose centres x satisfy from <= x < to, for centres in order along the axis.
std::pair<std::size_t, std::size_t> ColumnsBetween(const std::vector<double>& xs, double from, double to) {
  if (xs.size() < 2 || xs.front() <= xs.back()) {
    const auto first = std::lower_bound(xs.begin(), xs.end(), from);
    const auto end = std::lower_bound(first, xs.end(), to);
    return {static_cast<std::size_t>(first - xs.begin()), static_cast<std::size_t>(end - xs.begin())};
  }
  // Falling: the columns with x < to come first among those with x >= from.
  const auto first = std::partition_point(xs.begin(), xs.end(), [to](double x) { return x >= to; });
  const auto end = std::partition_point(first, xs.end(), [from](double x) { return x >= from; });
  return {static_cast<std::size_t>(first - xs.begin()), static_cast<std::size_t>(end - xs.begin())};
}

// The bounding rectangle of a zone's corners.
struct Box {
  double west = std::numeric_limits<double>::infinity(), east = -west, south = west, north = -west;
  bool Empty() const { return !(west <= east); }
};

Box BoxOf(const Zone& zone) {
  Box box;
  for (const ZoneRing& ring : zone.rings) {
    for (std::size_t i = 0; i < ring.x.size(); ++i) {
      box.west = std::min(box.west, ring.x[i]);
      box.east = std::max(box.east, ring.x[i]);
      box.south = std::min(box.south, ring.y[i]);
      box.north = std::max(box.north, ring.y[i]);
    }
  }
  return box;
}

// One zone as the statistics go through it: its pixels, and each one's weight in the block's order.
struct ZoneMask {
  std::vector<PixelSpan> spans;
  std::vector<double> weights;  // one per pixel, span by span
  std::size_t pixels = 0;
};

// The median of the two middle values (the same one for an odd count): their mean rounded to a float.
float Median(float lower, float upper) {
  return static_cast<float>((static_cast<double>(lower) + static_cast<double>(upper)) / 2);
}

// The statistics of a zone from stored bytes: the count and the weight of each byte, read in the order of
// the bytes' values.
class ByteStatistics {
 public:
  explicit ByteStatistics(const std::array<float, 256>& table) : table_(table) {
    for (int b = 0; b < 256; ++b) {
      if (!std::isnan(table[static_cast<std::size_t>(b)])) order_.push_back(static_cast<std::uint8_t>(b));
    }
    std::stable_sort(order_.begin(), order_.end(),
                     [&table](std::uint8_t a, std::uint8_t b) { return table[a] < table[b]; });
  }

  ZoneDateStatistics Of(const ZoneMask& mask, const std::uint8_t* block, std::size_t first_row,
                        std::size_t first_col, std::size_t cols) {
    counts_.fill(0);
    weights_.fill(0);
    std::size_t k = 0;
    for (const PixelSpan& span : mask.spans) {
      const std::uint8_t* pixel = block + (span.row - first_row) * cols + (span.first_col - first_col);
      for (std::size_t c = span.first_col; c < span.end_col; ++c, ++k) {
        const std::uint8_t byte = *pixel++;
        ++counts_[byte];
        weights_[byte] += mask.weights[k];
      }
    }
    ZoneDateStatistics s;
    double weight = 0, weighted = 0;
    for (const std::uint8_t b : order_) {
      s.valid += counts_[b];
      weight += weights_[b];
      weighted += weights_[b] * static_cast<double>(table_[b]);
    }
    if (s.valid == 0) return s;
    if (weight > 0) s.mean = weighted / weight;
    const std::size_t lower = (s.valid - 1) / 2, upper = s.valid / 2;
    std::size_t seen = 0;
    std::optional<float> lower_value;
    for (const std::uint8_t b : order_) {
      if (counts_[b] == 0) continue;
      const float value = table_[b];
      if (!s.minimum) s.minimum = value;
      s.maximum = value;
      if (!lower_value && seen + counts_[b] > lower) lower_value = value;
      if (!s.median && seen + counts_[b] > upper) s.median = Median(*lower_value, value);
      seen += counts_[b];
    }
    return s;
  }

 private:
  const std::array<float, 256>& table_;
  std::vector<std::uint8_t> order_;  // the valid bytes, by rising value
  std::array<std::size_t, 256> counts_{};
  std::array<double, 256> weights_{};
};

// The statistics of a zone from floats: the valid values gathered, the median by selection.
class FloatStatistics {
 public:
  ZoneDateStatistics Of(const ZoneMask& mask, const float* block, std::size_t first_row,
                        std::size_t first_col, std::size_t cols) {
    values_.clear();
    double weight = 0, weighted = 0;
    std::size_t k = 0;
    for (const PixelSpan& span : mask.spans) {
      const float* pixel = block + (span.row - first_row) * cols + (span.first_col - first_col);
      for (std::size_t c = span.first_col; c < span.end_col; ++c, ++k) {
        const float value = *pixel++;
        if (std::isnan(value)) continue;
        values_.push_back(value);
        weight += mask.weights[k];
        weighted += mask.weights[k] * static_cast<double>(value);
      }
    }
    ZoneDateStatistics s;
    s.valid = values_.size();
    if (s.valid == 0) return s;
    if (weight > 0) s.mean = weighted / weight;
    const auto [low, high] = std::minmax_element(values_.begin(), values_.end());
    s.minimum = *low;
    s.maximum = *high;
    const auto lower = values_.begin() + static_cast<std::ptrdiff_t>((s.valid - 1) / 2);
    std::nth_element(values_.begin(), lower, values_.end());
    const float lower_value = *lower;
    const float upper_value = s.valid % 2 == 1 ? lower_value : *std::min_element(lower + 1, values_.end());
    s.median = Median(lower_value, upper_value);
    return s;
  }

 private:
  std::vector<float> values_;
};

}  // namespace

std::vector<PixelSpan> PixelsInside(const Zone& zone, const std::vector<double>& xs,
                                    const std::vector<double>& ys) {
  std::vector<PixelSpan> spans;
  const Box box = BoxOf(zone);
  if (box.Empty() || xs.empty()) return spans;
  std::vector<double> crossings;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t r = 0; r < ys.size(); ++r) {
    const double y = ys[r];
    if (!(y >= box.south && y < box.north)) continue;
    crossings.clear();
    for (const ZoneRing& ring : zone.rings) {
      const std::size_t n = ring.x.size();
      for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        // Each edge from its lower end, so that two zones that share it find the same crossing.
        const bool i_lower = ring.y[i] < ring.y[j] || (ring.y[i] == ring.y[j] && ring.x[i] < ring.x[j]);
        const double x0 = i_lower ? ring.x[i] : ring.x[j], y0 = i_lower ? ring.y[i] : ring.y[j];
        const double x1 = i_lower ? ring.x[j] : ring.x[i], y1 = i_lower ? ring.y[j] : ring.y[i];
        if (!(y0 <= y && y < y1)) continue;
        crossings.push_back(x0 + (y - y0) / (y1 - y0) * (x1 - x0));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    // The columns between each pair of crossings, west to east: in the order of the columns when the x of
    // the columns falls.
    ranges.clear();
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      const auto range = ColumnsBetween(xs, crossings[k], crossings[k + 1]);
      if (range.first < range.second) ranges.push_back(range);
    }
    std::sort(ranges.begin(), ranges.end());
    for (const auto& [first, end] : ranges) {
      if (!spans.empty() && spans.back().row == r && spans.back().end_col == first) {
        spans.back().end_col = end;
      } else {
        spans.push_back({r, first, end});
      }
    }
  }
  return spans;
}

std::vector<Zone> ZonesOnGrid(const ZoneFile& file, const CubeGrid& grid) {
  const fp::KeptFlags kept;
  const std::string& from = file.crs;
  const std::string source = file.crs_file.empty() ? "the zones' coordinate system" : file.crs_file;
  std::unique_ptr<GeographicInverse> inverse;
  std::unique_ptr<GeographicForward> forward;
  bool as_they_are = false;
  try {
    if (!from.empty()) as_they_are = EquivalentCrs(from, grid.crs_wkt);
    if (!from.empty() && !as_they_are) inverse = std::make_unique<GeographicInverse>(from);
  } catch (const Error&) {
    throw ZonesError(source + ": PROJ cannot read its coordinate system");
  }
  if (!as_they_are) forward = std::make_unique<GeographicForward>(grid.crs_wkt);
  const double scale = grid.coordinate_scale;

  std::vector<Zone> out;
  out.reserve(file.zones.size());
  for (const Zone& zone : file.zones) {
    Zone placed{zone.name, {}};
    for (const ZoneRing& ring : zone.rings) {
      ZoneRing on_grid;
      for (std::size_t i = 0; i < ring.x.size(); ++i) {
        std::optional<std::pair<double, double>> xy = std::make_pair(ring.x[i], ring.y[i]);
        if (inverse) xy = (*inverse)(xy->first, xy->second);
        if (xy && forward) xy = (*forward)(xy->first, xy->second);
        const double x = xy ? xy->first * scale : 0, y = xy ? xy->second * scale : 0;
        if (!xy || !(std::fabs(x) <= kFarthest && std::fabs(y) <= kFarthest))
          throw ZonesError((file.path.empty() ? "" : file.path + ": ") + "the zone " + ShownName(zone.name) +
                           " has a corner (" + Shortest(ring.x[i]) + ", " + Shortest(ring.y[i]) +
                           ") that has no place on the cube's map");
        on_grid.x.push_back(x);
        on_grid.y.push_back(y);
      }
      placed.rings.push_back(std::move(on_grid));
    }
    out.push_back(std::move(placed));
  }
  return out;
}

ZonalTable ZonalStatistics(const ZoneFile& zones, const std::string& cube_path, const std::string& variable,
                           const std::function<void()>& check_interrupted) {
  const fp::KeptFlags kept;
  const CubeReader cube(cube_path, variable);
  const CubeGrid& grid = cube.grid();
  if (!grid.transform) throw Error(cube_path + ": a cube of one row or column has no pixel size to weigh by");
  const std::vector<Zone> placed = ZonesOnGrid(zones, grid);

  // The masks, and the rows and columns they cover.
  const PixelAreas areas(grid.crs_wkt, grid.coordinate_scale);
  const double dx = grid.transform->dx, dy = grid.transform->dy;
  std::vector<std::optional<double>> span_areas;
  std::vector<ZoneMask> masks(placed.size());
  std::size_t first_row = grid.rows, end_row = 0, first_col = grid.cols, end_col = 0;
  for (std::size_t z = 0; z < placed.size(); ++z) {
    ZoneMask& mask = masks[z];
    mask.spans = PixelsInside(placed[z], grid.xs, grid.ys);
    for (const PixelSpan& span : mask.spans) {
      first_row = std::min(first_row, span.row);
      end_row = std::max(end_row, span.row + 1);
      first_col = std::min(first_col, span.first_col);
      end_col = std::max(end_col, span.end_col);
      span_areas.resize(span.end_col - span.first_col);
      areas.Run(grid.xs[span.first_col], grid.ys[span.row], dx, dy, std::span(span_areas));
      for (const std::optional<double>& area : span_areas) mask.weights.push_back(area.value_or(0));
      mask.pixels += span.end_col - span.first_col;
    }
  }

  ZonalTable table;
  for (const Zone& zone : zones.zones) table.zones.push_back(zone.name);
  for (const ZoneMask& mask : masks) table.pixels.push_back(mask.pixels);
  table.periods = cube.periods();
  const std::size_t dates = cube.dates();
  table.statistics.resize(placed.size() * dates);
  if (first_row >= end_row) return table;

  const std::size_t rows = end_row - first_row, cols = end_col - first_col;
  const bool bytes = cube.values() == PixelValues::kStored;
  const std::array<float, 256> byte_values = bytes ? cube.ByteValues() : std::array<float, 256>{};
  // Two blocks: while a second thread takes the statistics of one date, the calling thread reads the next
  // (reading, which inflates the cube's chunks, takes most of the time; the library reads on one thread).
  std::vector<std::uint8_t> stored[2];
  std::vector<float> values[2];
  for (int k = 0; k < 2; ++k) (bytes ? stored[k].resize(rows * cols) : values[k].resize(rows * cols));
  ByteStatistics by_byte(byte_values);
  FloatStatistics by_float;
  const auto statistics_of = [&](std::size_t d) {
    const int k = static_cast<int>(d % 2);
    for (std::size_t z = 0; z < masks.size(); ++z) {
      if (masks[z].pixels == 0) continue;
      table.statistics[z * dates + d] =
          bytes ? by_byte.Of(masks[z], stored[k].data(), first_row, first_col, cols)
                : by_float.Of(masks[z], values[k].data(), first_row, first_col, cols);
    }
  };
  std::exception_ptr failed;  // the second thread's, read after it is joined
  std::jthread taking;
  const auto take = [&](std::size_t d) {
    if (taking.joinable()) taking.join();
    if (failed) std::rethrow_exception(failed);
    try {
      taking = StartThread([&statistics_of, &failed, d] {
        try {
          statistics_of(d);
        } catch (...) {
          failed = std::current_exception();
        }
      });
    } catch (const std::system_error&) {  // no second thread to be had: this one takes them
      statistics_of(d);
    }
  };
  for (std::size_t d = 0; d < dates; ++d) {
    if (check_interrupted) check_interrupted();
    const CubeBlock block{d, 1, first_row, rows, first_col, cols};
    const int k = static_cast<int>(d % 2);
    if (bytes) {
      cube.Read(block, std::span(stored[k]));
    } else {
      cube.Read(block, std::span(values[k]));
    }
    take(d);
  }
  if (taking.joinable()) taking.join();
  if (failed) std::rethrow_exception(failed);
  return table;
}

}  // namespace quorvel
