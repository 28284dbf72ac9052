// Zone files for the tests and the fuzzer's corpus: GeoJSON text and shapefiles written byte by byte from the
// format's own description (ESRI's Shapefile Technical Description: the .shp, its .shx index and the dBASE
// .dbf of attributes), and the hostile zone files, listed once, that the bad-input table and the fuzzer's
// corpus share.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::testing {

using Corners = std::vector<std::pair<double, double>>;  // (x, y), the ring closed implicitly

struct TestZone {
  std::string name;
  std::vector<std::vector<Corners>> polygons;  // each polygon its outer ring, then its holes
};

// A FeatureCollection of the zones, each a Feature named by its `name` property, a Polygon when it has one
// polygon and a MultiPolygon otherwise, every ring closed (its first position repeated last).
std::string GeoJsonOf(const std::vector<TestZone>& zones);

// A shapefile's files by extension (".shp", ".shx", ".dbf", ".prj"), as bytes.
using ZoneFiles = std::map<std::string, std::vector<std::uint8_t>>;

// A polygon shapefile of the zones, one record each (its parts every ring of its polygons, each closed), with
// a .dbf of one text field NAME, and `prj` as its .prj (no .prj when empty).
ZoneFiles ShapefileOf(const std::vector<TestZone>& zones, const std::string& prj);

// A zones file that `quorvel-cli zonal` must refuse or read in a stated way.
struct HostileZones {
  std::string name;
  ZoneFiles files;         // by extension; ".geojson" alone, or a shapefile's files
  std::string message;     // what follows "quorvel-cli: " and the folder's path + "/"; empty: it is read
  std::string field = "";  // the --field asked for, if any
};

// Every hostile zones file, over zones on longitude 20 to 21 and latitude 40 to 41 (geographic, WGS 84).
std::vector<HostileZones> HostileZoneFiles();

// A zones file as one input of the fuzz target `zones`: GeoJSON as its text; a shapefile as "S", then the
// .shp's length (4 bytes, little-endian) and bytes, the .shx's length and bytes, and the .dbf's bytes to the
// end (the target gives it kWgs84Prj as its .prj).
std::vector<std::uint8_t> PackedZones(const ZoneFiles& files);

// The ESRI form of longitude and latitude on WGS 84, a shapefile's usual .prj.
extern const char kWgs84Prj[];

}  // namespace quorvel::testing
