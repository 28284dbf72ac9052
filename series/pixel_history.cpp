#include "series/pixel_history.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <utility>

#include "convert/IdaImg.h"
#include "convert/georeference.h"
#include "convert/physical_values.h"
#include "image/image_header.h"
#include "image/image_reasons.h"
#include "platform/errors.h"
#include "series/csv_table.h"
#include "series/cube_layout.h"
#include "series/cube_reader.h"

namespace quorvel {

namespace {

// The pixel (row, column) whose area holds map point (x, y) of a grid of `rows` x `cols` pixels placed by
// `t`; nothing outside the grid.
std::optional<std::pair<std::size_t, std::size_t>> PixelAt(double x, double y, const AffineTransform& t,
                                                           std::size_t rows, std::size_t cols) {
  const double column = std::floor((x - t.x0) / t.dx), row = std::floor((t.y0 - y) / t.dy);
  if (!(column >= 0 && column < static_cast<double>(cols) && row >= 0 && row < static_cast<double>(rows)))
    return std::nullopt;
  return std::make_pair(static_cast<std::size_t>(row), static_cast<std::size_t>(column));
}

[[noreturn]] void Outside(const EarthPoint& p, const std::string& where) {
  throw Error("the point " + p.text + " lies outside " + where);
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Degrees from -limit to limit, or nothing; a decimal comma where the fields are separated by semicolons.
std::optional<double> Degrees(std::string text, bool decimal_comma, double limit) {
  if (decimal_comma && text.find(',') != std::string::npos && text.find('.') == std::string::npos)
    text[text.find(',')] = '.';
  const char* begin = text.data() + (text.starts_with("+") ? 1 : 0);
  double value = 0;
  const auto r = std::from_chars(begin, text.data() + text.size(), value);
  if (begin == text.data() + text.size() || r.ec != std::errc() || r.ptr != text.data() + text.size() ||
      !(std::fabs(value) <= limit))
    return std::nullopt;
  return value;
}

}  // namespace

std::vector<EarthPoint> PointsFromCsv(const std::string& path) {
  const CsvTable table = ReadCsvTable(path);
  std::size_t name = 0, lon = 1, lat = 2, first_row = 0;
  if (!table.rows.empty()) {
    std::optional<std::size_t> found_name, found_lon, found_lat;
    const std::vector<std::string>& head = table.rows.front().fields;
    for (std::size_t i = 0; i < head.size(); ++i) {
      const std::string column = Lower(Trimmed(head[i]));
      if (column == "name" && !found_name) found_name = i;
      if ((column == "lon" || column == "longitude") && !found_lon) found_lon = i;
      if ((column == "lat" || column == "latitude") && !found_lat) found_lat = i;
    }
    if (found_name && found_lon && found_lat) {
      name = *found_name;
      lon = *found_lon;
      lat = *found_lat;
      first_row = 1;
    }
  }
  const std::size_t needed = std::max({name, lon, lat}) + 1;
  std::vector<EarthPoint> points;
  std::set<std::string> names;
  for (std::size_t i = first_row; i < table.rows.size(); ++i) {
    const CsvRow& row = table.rows[i];
    const auto wrong = [&](const std::string& why) {
      return Error(path + ", line " + std::to_string(row.line) + ": " + why);
    };
    if (row.fields.size() < needed) throw wrong("a row needs its name, lon and lat");
    EarthPoint point{Trimmed(row.fields[name]), 0, 0};
    if (point.text.empty()) throw wrong("a point needs a name");
    const bool decimal_comma = table.separator == ';';
    const auto longitude = Degrees(Trimmed(row.fields[lon]), decimal_comma, 180);
    const auto latitude = Degrees(Trimmed(row.fields[lat]), decimal_comma, 90);
    if (!longitude)
      throw wrong("the longitude " + Trimmed(row.fields[lon]) + " is not a number from -180 to 180");
    if (!latitude)
      throw wrong("the latitude " + Trimmed(row.fields[lat]) + " is not a number from -90 to 90");
    if (!names.insert(point.text).second) throw wrong("the name " + point.text + " is given twice");
    point.longitude = *longitude;
    point.latitude = *latitude;
    points.push_back(std::move(point));
  }
  return points;
}

std::vector<HistoryRecord> HistoryFromImages(const std::vector<EarthPoint>& points,
                                             std::vector<DatedImage> images) {
  std::stable_sort(images.begin(), images.end(),
                   [](const DatedImage& a, const DatedImage& b) { return a.period.start < b.period.start; });
  CrsCache cache;
  std::map<std::string, std::unique_ptr<GeographicForward>> forwards;  // by PROJ string
  std::vector<HistoryRecord> records;
  TIdaImg image(nullptr);
  for (const EarthPoint& point : points) {
    for (const DatedImage& d : images) {
      const HeaderLoad load = LoadImageHeader(d.path);
      if (const auto refusal = RefusalOf(load)) throw Error(d.path + ": " + refusal->message);
      const Georeference place = GeoreferenceOf(load.header, &cache);
      if (!place.crs) throw Error(d.path + ": no coordinate system: " + place.why_none);
      auto& forward = forwards[place.crs->proj];
      if (!forward) forward = std::make_unique<GeographicForward>(place.crs->proj);
      const auto xy = (*forward)(point.longitude, point.latitude);
      const auto pixel = xy ? PixelAt(xy->first, xy->second, *place.transform,
                                      static_cast<std::size_t>(std::max<int>(load.header.Rows, 0)),
                                      static_cast<std::size_t>(std::max<int>(load.header.Cols, 0)))
                            : std::nullopt;
      if (!pixel) Outside(point, "the image " + d.path);

      image.Load(d.path, TIdaImg::CornerSteps::kSkip);
      ImageCloser closer(image);
      image.Open();
      if (!image.IsOpen()) throw Error(d.path + ": cannot be opened for its pixels");
      std::uint8_t byte = 0;
      image.ReadPixels(
          static_cast<std::int64_t>(pixel->first) * image.Cols() + static_cast<std::int64_t>(pixel->second),
          std::span(&byte, 1));
      const std::array<float, 256> table = PhysicalValueTable(image, std::numeric_limits<float>::quiet_NaN());
      closer.Finish();
      HistoryRecord r{point.text, d.period, cube_layout::ImageName(d.path), byte, std::nullopt};
      if (!std::isnan(table[byte])) r.value = table[byte];
      records.push_back(std::move(r));
    }
  }
  return records;
}

std::vector<HistoryRecord> HistoryFromCube(const std::vector<EarthPoint>& points, const std::string& path) {
  const CubeReader cube(path);
  const CubeGrid& grid = cube.grid();
  if (!grid.transform)
    throw Error(path + ": a cube of one row or column has no pixel size to place points by");
  const bool bytes = cube.values() == PixelValues::kStored;
  const std::array<float, 256> table = bytes ? cube.ByteValues() : std::array<float, 256>{};
  const GeographicForward forward(grid.crs_wkt);
  const double scale = grid.coordinate_scale;
  const std::size_t times = cube.dates();
  std::vector<HistoryRecord> records;
  for (const EarthPoint& point : points) {
    const auto xy = forward(point.longitude, point.latitude);
    const auto pixel =
        xy ? PixelAt(xy->first * scale, xy->second * scale, *grid.transform, grid.rows, grid.cols)
           : std::nullopt;
    if (!pixel) Outside(point, "the cube " + path);
    const CubeBlock column{0, times, pixel->first, 1, pixel->second, 1};
    std::vector<std::uint8_t> stored(bytes ? times : 0);
    std::vector<float> values(bytes ? 0 : times);
    if (bytes) {
      cube.Read(column, std::span(stored));
    } else {
      cube.Read(column, std::span(values));
    }
    for (std::size_t i = 0; i < times; ++i) {
      HistoryRecord r{point.text, cube.periods()[i], cube.images()[i], std::nullopt, std::nullopt};
      const float value = bytes ? table[stored[i]] : values[i];
      if (bytes) r.byte = stored[i];
      if (!std::isnan(value)) r.value = value;
      records.push_back(std::move(r));
    }
  }
  return records;
}

}  // namespace quorvel
