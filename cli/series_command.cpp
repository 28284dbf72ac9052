/*
 * Reads points from a command line and writes the history of their pixels as CSV or JSON lines.
 * The points of --at come first, then those of --points; --dates decides whether the paths are
 * images to be dated or a single cube. Series checks the options, collects the records and formats
 * them as one text before it writes any, so an error on the way leaves standard output empty.
 */
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/text.h"
#include "platform/errors.h"
#include "series/archive_dates.h"
#include "series/pixel_history.h"

namespace quorvel {

namespace {

EarthPoint ParsePoint(const std::string& text) {
  const std::size_t comma = text.find(',');
  EarthPoint p{text, 0, 0};
  const auto number = [](const std::string& part, double& out) {
    const auto r = std::from_chars(part.data(), part.data() + part.size(), out);
    return !part.empty() && r.ec == std::errc() && r.ptr == part.data() + part.size() && std::isfinite(out);
  };
  if (comma == std::string::npos || !number(text.substr(0, comma), p.longitude) ||
      !number(text.substr(comma + 1), p.latitude))
    throw UsageError("--at takes LON,LAT in degrees, such as 36.8,-1.3, not " + text);
  // The limits themselves, 180 and 90, are accepted. NaN would pass both comparisons, but the
  // finite test above has already refused it.
  if (std::fabs(p.longitude) > 180 || std::fabs(p.latitude) > 90)
    throw UsageError("--at " + text + ": the longitude runs from -180 to 180, the latitude from -90 to 90");
  return p;
}

// Without a precision, to_chars gives the shortest digits that read back as the same float, with a
// full stop in any locale: 0.1f is "0.1", not the longer digits it has as a double. 32 characters
// are more than that form needs.
std::string FloatText(float value) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// `named`: the points named in a --points file, whose names are neutral cells of the CSV (the text of an
// --at, LON,LAT, stays as it is).
std::string Text(const std::vector<HistoryRecord>& records, bool json, const std::set<std::string>& named) {
  std::ostringstream o;
  if (!json) o << "point,start,end,image,byte,value,status\r\n";
  for (const HistoryRecord& r : records) {
    // An absent byte or value is an empty cell in CSV and null in JSON. The status follows the
    // value alone, so a record can be missing and still show its byte.
    const std::string byte = r.byte ? std::to_string(*r.byte) : "";
    const std::string value = r.value ? FloatText(*r.value) : "";
    const char* status = r.value ? "valid" : "missing";
    if (json) {
      o << "{\"point\":" << JsonString(r.point) << ",\"start\":\"" << IsoText(r.period.start)
        << "\",\"end\":\"" << IsoText(r.period.end) << "\",\"image\":" << JsonString(r.image)
        << ",\"byte\":" << (byte.empty() ? "null" : byte) << ",\"value\":" << (value.empty() ? "null" : value)
        << ",\"status\":\"" << status << "\"}\n";
    } else {
      // An --at such as -60.5,2 begins with a minus, so CsvText would put a "'" before it;
      // CsvField only quotes it for its comma. The lookup is by text, so an --at that equals a
      // name from the file is treated as named.
      o << (named.count(r.point) != 0 ? CsvText(r.point) : CsvField(r.point)) << ","
        << IsoText(r.period.start) << "," << IsoText(r.period.end) << "," << CsvText(r.image) << "," << byte
        << "," << value << "," << status << "\r\n";
    }
  }
  return o.str();
}

// The histories from the images themselves: every image the paths name (folders walked) with its period.
std::vector<HistoryRecord> FromImages(const std::vector<EarthPoint>& points,
                                      const std::vector<std::string>& paths, const std::string& dates_option,
                                      bool recursive, std::ostream& err) {
  const ImageDates dates = DatesOfOption(dates_option);
  std::vector<DatedImage> images;
  SeriesFailures failures;
  for (const BatchItem& item : FindImages(paths, ".", recursive, "", false)) {
    if (!item.refused.empty() || !item.skipped.empty()) {
      // A refused item is counted and will fail the run; a skipped one is only mentioned.
      if (!item.refused.empty()) failures.Refused(item);
      err << MessageLine(item.input, item.refused.empty() ? "skipped: " + item.skipped : item.refused)
          << '\n';
      continue;
    }
    try {
      images.push_back({item.input, dates.PeriodOf(item.input)});
    } catch (const Error& e) {
      err << MessageLine(item.input, e.what()) << '\n';
      ++failures.without_period;
    }
  }
  // Checked after the loop, so that `err` names each failing item of the run before the series is
  // given up.
  if (failures.Any()) throw Error("no series: " + failures.Text());
  return HistoryFromImages(points, std::move(images));
}

// The histories from a cube.
std::vector<HistoryRecord> FromCube(const std::vector<EarthPoint>& points, const std::string& path) {
  return HistoryFromCube(points, path);
}

}  // namespace

int Series(const std::vector<std::string>& args, CliStreams& s) {
  const ParsedLine line = ParseCommandLine(*CommandNamed("series"), args);
  std::vector<EarthPoint> points;
  std::set<std::string> named;
  for (const std::string& at : line.Values("--at")) points.push_back(ParsePoint(at));
  if (const std::optional<std::string> file = line.Value("--points")) {
    if (file->empty()) throw UsageError("--points needs a file name");
    try {
      for (EarthPoint& point : PointsFromCsv(*file)) {
        // The name is copied into the set before the move below empties the point.
        named.insert(point.text);
        points.push_back(std::move(point));
      }
    } catch (const Error& e) {
      // A points file that cannot be read counts as a wrong command line, which RunCli ends with
      // status 2; errors from the images or the cube give 1.
      throw UsageError(e.what());
    }
  }
  const std::optional<std::string> dates_option = line.Value("--dates"), out = line.Value("--out");
  const bool json = line.Has("--json"), recursive = line.Has("--recursive");
  const std::vector<std::string>& paths = line.operands();
  if (out && out->empty()) throw UsageError("--out needs a file name");
  if (points.empty()) throw UsageError("series needs at least one --at LON,LAT or --points FILE.csv");
  if (paths.empty()) throw UsageError("series needs a cube, or --dates and images or folders");
  // Without --dates the only path is taken as the cube.
  if (!dates_option && paths.size() != 1) throw UsageError("series reads one cube, or images with --dates");
  if (!dates_option && recursive) throw UsageError("--recursive walks folders of images, with --dates");

  try {
    // front() needs a path, which the checks above ensure.
    BoxesToStream boxes(s.err, paths.front());
    const std::vector<HistoryRecord> records =
        dates_option ? FromImages(points, paths, *dates_option, recursive, s.err)
                     : FromCube(points, paths.front());
    const std::string text = Text(records, json, named);
    if (!out) {
      s.out << text << std::flush;
      return 0;
    }
    WriteWholeText(*out, text);
    return 0;
  } catch (const Error& e) {
    s.err << MessageLine("", ErrorText(e, "")) << '\n' << std::flush;
    return 1;
  }
}

}  // namespace quorvel
