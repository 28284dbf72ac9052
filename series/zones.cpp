#include "series/zones.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/file.h"
#include "platform/paths.h"

namespace quorvel {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string ShownName(const std::string& name) {
  constexpr std::size_t kLongest = 200;
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t n = name.size();
  for (std::size_t i = 0; i < n;) {
    if (out.size() >= kLongest) return out + "...";
    const unsigned char c = p[i];
    std::size_t length = c < 0x80                 ? 1
                         : c >= 0xC2 && c <= 0xDF ? 2
                         : c >= 0xE0 && c <= 0xEF ? 3
                         : c >= 0xF0 && c <= 0xF4 ? 4
                                                  : 0;
    if (length > n - i) length = 0;
    for (std::size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) length = 0;
    }
    if (length == 3 && ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] >= 0xA0))) length = 0;
    if (length == 4 && ((c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] >= 0x90))) length = 0;
    const bool control = length == 1 ? c < 0x20 || c == 0x7F : length == 2 && c == 0xC2 && p[i + 1] < 0xA0;
    if (length == 0 || control) {
      out += "\xEF\xBF\xBD";
      i += length == 0 ? 1 : length;
    } else {
      out.append(name, i, length);
      i += length;
    }
  }
  return out;
}

ZoneRing CheckedRing(std::vector<double> x, std::vector<double> y, const std::string& file,
                     const std::string& zone) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
      throw ZonesError(file + ": the zone " + ShownName(zone) + " has a corner that is not a finite number");
  }
  if (x.size() >= 2 && x.front() == x.back() && y.front() == y.back()) {
    x.pop_back();
    y.pop_back();
  }
  if (x.size() < 3)
    throw ZonesError(file + ": the zone " + ShownName(zone) + " has a ring of " + std::to_string(x.size()) +
                     (x.size() == 1 ? " corner" : " corners") + ": a ring needs at least three");
  return {std::move(x), std::move(y)};
}

ZoneFile ReadZones(const std::string& path, const std::optional<std::string>& field) {
  const std::string extension = Lower(ExtensionOf(path));
  if (extension == ".shp") {
    ZoneFile zones = ShapefileZones(path, field);
    zones.path = path;
    return zones;
  }
  if (extension != ".geojson" && extension != ".json")
    throw ZonesError(path + ": zones are read from GeoJSON (.geojson, .json) or a shapefile (.shp)");
  std::string text;
  try {
    const File file = File::OpenRead(path);
    const std::uint64_t size = file.Size();
    text.resize(static_cast<std::size_t>(size));
    text.resize(file.ReadAt(0, text.data(), text.size()));
  } catch (const InOutError& e) {
    throw ZonesError(path + ": cannot read the zones: " +
                     (e.system_error() != 0 ? e.SystemReason() : std::string(e.what())));
  }
  ZoneFile zones = GeoJsonZones(text, path, field);
  zones.path = path;
  return zones;
}

}  // namespace quorvel
