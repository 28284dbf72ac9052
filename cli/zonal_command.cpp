#include <charconv>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/report.h"
#include "cli/text.h"
#include "platform/errors.h"
#include "platform/interruption.h"
#include "series/zonal_statistics.h"
#include "series/zones.h"

namespace quorvel {

namespace {

// The shortest text that reads back as the same float, or the same double.
template <typename Real>
std::string Shortest(Real value) {
  char buffer[40];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

template <typename Real>
std::string Optional(const std::optional<Real>& value, const char* none) {
  return value ? Shortest(*value) : none;
}

std::string TableText(const ZonalTable& table, ReportFormat format) {
  std::ostringstream o;
  const bool json = format == ReportFormat::kJson;
  if (json) {
    o << "[";
  } else {
    o << "zone,start,end,pixels,valid,mean,median,min,max\r\n";
  }
  bool first = true;
  for (std::size_t z = 0; z < table.zones.size(); ++z) {
    for (std::size_t d = 0; d < table.periods.size(); ++d) {
      const ZoneDateStatistics& s = table.At(z, d);
      const std::string start = IsoText(table.periods[d].start), end = IsoText(table.periods[d].end);
      if (json) {
        o << (first ? "\n{" : ",\n{") << "\"zone\":" << JsonString(table.zones[z]) << ",\"start\":\"" << start
          << "\",\"end\":\"" << end << "\",\"pixels\":" << table.pixels[z] << ",\"valid\":" << s.valid
          << ",\"mean\":" << Optional(s.mean, "null") << ",\"median\":" << Optional(s.median, "null")
          << ",\"min\":" << Optional(s.minimum, "null") << ",\"max\":" << Optional(s.maximum, "null") << "}";
      } else {
        o << CsvText(table.zones[z]) << "," << start << "," << end << "," << table.pixels[z] << "," << s.valid
          << "," << Optional(s.mean, "") << "," << Optional(s.median, "") << "," << Optional(s.minimum, "")
          << "," << Optional(s.maximum, "") << "\r\n";
      }
      first = false;
    }
  }
  if (json) o << "\n]\n";
  return o.str();
}

}  // namespace

int Zonal(const std::vector<std::string>& args, CliStreams& s) {
  const ParsedLine line = ParseCommandLine(*CommandNamed("zonal"), args);
  const std::optional<std::string> zones_path = line.Value("--zones"), out = line.Value("--out");
  const std::optional<std::string> field = line.Value("--field"), variable = line.Value("--variable");
  const std::vector<std::string>& cubes = line.operands();
  if (!zones_path || zones_path->empty()) throw UsageError("zonal needs --zones ZONES.geojson or ZONES.shp");
  if (!out || out->empty()) throw UsageError("zonal needs --out STATS.csv or STATS.json");
  const std::optional<ReportFormat> format = ReportFormatOf(*out);
  if (!format) throw UsageError("--out names a .csv or .json file, not " + *out);
  if (field && field->empty()) throw UsageError("--field needs a name");
  if (variable && variable->empty()) throw UsageError("--variable needs a name");
  if (cubes.size() != 1) throw UsageError("zonal reads one cube");
  const std::string& cube = cubes.front();

  std::optional<InterruptionGuard> interruptions;
  if (s.watch_interrupts) interruptions.emplace();
  try {
    BoxesToStream boxes(s.err, cube);
    const ZoneFile zones = ReadZones(*zones_path, field);
    if (zones.zones.empty()) throw ZonesError(*zones_path + ": holds no zone");
    const ZonalTable table = ZonalStatistics(zones, cube, variable.value_or(""), [&interruptions] {
      if (interruptions) interruptions->Check();
    });
    for (std::size_t z = 0; z < table.zones.size(); ++z) {
      if (table.pixels[z] == 0)
        s.err << MessageLine(*zones_path, "warning: the zone " + ShownName(table.zones[z]) +
                                              " holds no pixel centre of the cube; its rows count 0")
              << '\n';
    }
    WriteWholeText(*out, TableText(table, *format), [&interruptions] {
      if (interruptions) interruptions->Check();
    });
    s.err << Count(table.zones.size(), "zone") << " over " << Count(table.periods.size(), "date") << " into "
          << *out << '\n'
          << std::flush;
    return 0;
  } catch (const InterruptedError& e) {
    s.err << MessageLine(*out, std::string(e.what()) + ": no table written") << '\n' << std::flush;
    return 128 + e.signal_number();
  } catch (const Error& e) {
    s.err << MessageLine("", ErrorText(e, "")) << '\n' << std::flush;
    return 1;
  }
}

}  // namespace quorvel
