#include "tests/support/zone_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quorvel::testing {

namespace {

using Bytes = std::vector<std::uint8_t>;

void Big32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void Little32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void Little16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void LittleDouble(Bytes& out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string Number(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The rings of a zone, each closed: its first corner repeated last.
std::vector<Corners> ClosedRings(const TestZone& zone) {
  std::vector<Corners> rings;
  for (const auto& polygon : zone.polygons) {
    for (Corners ring : polygon) {
      if (!ring.empty()) ring.push_back(ring.front());
      rings.push_back(std::move(ring));
    }
  }
  return rings;
}

struct Box {
  double west = std::numeric_limits<double>::max(), south = west, east = -west, north = -west;
  void Take(const Box& other) {
    west = std::min(west, other.west);
    south = std::min(south, other.south);
    east = std::max(east, other.east);
    north = std::max(north, other.north);
  }
};

// The 100 bytes that open a .shp and its .shx: the file's length in 16-bit words, polygons, the box.
Bytes ShapefileHeader(std::size_t bytes, const Box& box) {
  Bytes out;
  Big32(out, 9994);
  for (int i = 0; i < 5; ++i) Big32(out, 0);
  Big32(out, static_cast<std::uint32_t>(bytes / 2));
  Little32(out, 1000);
  Little32(out, 5);
  for (const double value : {box.west, box.south, box.east, box.north, 0.0, 0.0, 0.0, 0.0})
    LittleDouble(out, value);
  return out;
}

}  // namespace

const char kWgs84Prj[] =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

std::string GeoJsonOf(const std::vector<TestZone>& zones) {
  std::string text = "{\"type\": \"FeatureCollection\", \"features\": [";
  for (std::size_t z = 0; z < zones.size(); ++z) {
    const TestZone& zone = zones[z];
    const bool multi = zone.polygons.size() != 1;
    text += std::string(z ? ",\n" : "\n") + "{\"type\": \"Feature\", \"properties\": {\"name\": \"" +
            zone.name + "\"}, \"geometry\": {\"type\": \"" + (multi ? "MultiPolygon" : "Polygon") +
            "\", \"coordinates\": ";
    std::string polygons = multi ? "[" : "";
    for (std::size_t p = 0; p < zone.polygons.size(); ++p) {
      polygons += p ? ", [" : "[";
      for (std::size_t r = 0; r < zone.polygons[p].size(); ++r) {
        Corners ring = zone.polygons[p][r];
        if (!ring.empty()) ring.push_back(ring.front());
        polygons += r ? ", [" : "[";
        for (std::size_t k = 0; k < ring.size(); ++k)
          polygons += (k ? ", [" : "[") + Number(ring[k].first) + ", " + Number(ring[k].second) + "]";
        polygons += "]";
      }
      polygons += "]";
    }
    text += polygons + (multi ? "]" : "") + "}}";
  }
  return text + "\n]}\n";
}

ZoneFiles ShapefileOf(const std::vector<TestZone>& zones, const std::string& prj) {
  std::vector<Bytes> contents;
  std::vector<Box> boxes;
  Box all;
  for (const TestZone& zone : zones) {
    const std::vector<Corners> rings = ClosedRings(zone);
    Box box;
    std::size_t points = 0;
    for (const Corners& ring : rings) {
      points += ring.size();
      for (const auto& [x, y] : ring) box.Take({x, y, x, y});
    }
    Bytes content;
    Little32(content, 5);
    for (const double value : {box.west, box.south, box.east, box.north}) LittleDouble(content, value);
    Little32(content, static_cast<std::uint32_t>(rings.size()));
    Little32(content, static_cast<std::uint32_t>(points));
    std::uint32_t start = 0;
    for (const Corners& ring : rings) {
      Little32(content, start);
      start += static_cast<std::uint32_t>(ring.size());
    }
    for (const Corners& ring : rings) {
      for (const auto& [x, y] : ring) {
        LittleDouble(content, x);
        LittleDouble(content, y);
      }
    }
    contents.push_back(std::move(content));
    boxes.push_back(box);
    all.Take(box);
  }

  std::size_t shp_bytes = 100;
  for (const Bytes& content : contents) shp_bytes += 8 + content.size();
  Bytes shp = ShapefileHeader(shp_bytes, all);
  Bytes shx = ShapefileHeader(100 + 8 * contents.size(), all);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    Big32(shx, static_cast<std::uint32_t>(shp.size() / 2));
    Big32(shx, static_cast<std::uint32_t>(contents[i].size() / 2));
    Big32(shp, static_cast<std::uint32_t>(i + 1));
    Big32(shp, static_cast<std::uint32_t>(contents[i].size() / 2));
    shp.insert(shp.end(), contents[i].begin(), contents[i].end());
  }

  // dBASE III: one character field NAME of 60 bytes.
  constexpr std::uint16_t kWidth = 60;
  Bytes dbf = {0x03, 124, 1, 1};
  Little32(dbf, static_cast<std::uint32_t>(zones.size()));
  Little16(dbf, 32 + 32 + 1);
  Little16(dbf, 1 + kWidth);
  dbf.resize(32, 0);
  Bytes field = Text("NAME");
  field.resize(11, 0);
  field.push_back('C');
  field.resize(16, 0);
  field.push_back(static_cast<std::uint8_t>(kWidth));
  field.resize(32, 0);
  dbf.insert(dbf.end(), field.begin(), field.end());
  dbf.push_back(0x0D);
  for (const TestZone& zone : zones) {
    std::string cell = zone.name.substr(0, kWidth);
    cell.resize(kWidth, ' ');
    dbf.push_back(' ');
    dbf.insert(dbf.end(), cell.begin(), cell.end());
  }
  dbf.push_back(0x1A);

  ZoneFiles files = {{".shp", shp}, {".shx", shx}, {".dbf", dbf}};
  if (!prj.empty()) files[".prj"] = Text(prj);
  return files;
}

std::vector<std::uint8_t> PackedZones(const ZoneFiles& files) {
  if (const auto text = files.find(".geojson"); text != files.end()) return text->second;
  Bytes packed = {'S'};
  for (const char* extension : {".shp", ".shx"}) {
    const auto found = files.find(extension);
    const Bytes part = found == files.end() ? Bytes{} : found->second;
    Little32(packed, static_cast<std::uint32_t>(part.size()));
    packed.insert(packed.end(), part.begin(), part.end());
  }
  if (const auto dbf = files.find(".dbf"); dbf != files.end())
    packed.insert(packed.end(), dbf->second.begin(), dbf->second.end());
  return packed;
}

std::vector<HostileZones> HostileZoneFiles() {
  const Corners square = {{20.1, 40.1}, {20.9, 40.1}, {20.9, 40.9}, {20.1, 40.9}};
  const std::vector<TestZone> good = {{"Square", {{square}}}};
  const auto geojson = [](const std::string& text) { return ZoneFiles{{".geojson", Text(text)}}; };
  const auto feature = [](const std::string& geometry) {
    return "{\"type\": \"FeatureCollection\", \"features\": [{\"type\": \"Feature\", \"properties\": "
           "{\"name\": \"Z\"}, \"geometry\": " +
           geometry + "}]}";
  };
  const auto polygon = [&feature](const std::string& rings) {
    return feature("{\"type\": \"Polygon\", \"coordinates\": " + rings + "}");
  };
  std::vector<HostileZones> list;
  list.push_back(
      {"not-json", geojson("{\"type\": \"FeatureCollection\", \"features\": [}"),
       "zones.geojson: not JSON: parse error at line 1, column 44: syntax error while parsing value "
       "- unexpected '}'; expected '[', '{', or a literal"});
  list.push_back(
      {"nan", geojson(polygon("[[[NaN, 40], [21, 40], [21, 41]]]")),
       "zones.geojson: not JSON: parse error at line 1, column 143: syntax error while parsing value "
       "- invalid literal; last read: '\"coordinates\": [[[N'"});
  list.push_back({"deep-nesting", geojson(std::string(100000, '[') + std::string(100000, ']')),
                  "zones.geojson: nests deeper than 64 levels, as no GeoJSON does"});
  list.push_back(
      {"huge-coordinates", geojson(polygon("[[[1e300, 40], [21, 1e300], [21, 41]]]")),
       "zones.geojson: the zone Z has a position beyond -180 to 180 degrees of longitude or -90 to 90 "
       "of latitude"});
  list.push_back({"overflowing-number", geojson(polygon("[[[1e999, 40], [21, 40], [21, 41]]]")),
                  "zones.geojson: not JSON: number overflow parsing '1e999'"});
  list.push_back({"empty-ring", geojson(polygon("[[]]")),
                  "zones.geojson: the zone Z has a ring of 0 corners: a ring needs at least three"});
  list.push_back({"ring-of-2-points", geojson(polygon("[[[20, 40], [21, 41], [20, 40]]]")),
                  "zones.geojson: the zone Z has a ring of 2 corners: a ring needs at least three"});
  list.push_back({"position-of-text", geojson(polygon("[[[\"20\", 40], [21, 40], [21, 41]]]")),
                  "zones.geojson: the zone Z has a position that is not an array of numbers"});
  list.push_back({"line",
                  geojson(feature("{\"type\": \"LineString\", \"coordinates\": [[20, 40], [21, 41]]}")),
                  "zones.geojson: the zone Z is a LineString: a zone is a Polygon or a MultiPolygon"});
  list.push_back(
      {"other-crs",
       geojson("{\"type\": \"FeatureCollection\", \"crs\": {\"type\": \"name\", \"properties\": "
               "{\"name\": \"urn:ogc:def:crs:EPSG::3857\"}}, \"features\": []}"),
       "zones.geojson: names a coordinate system other than longitude and latitude on WGS 84, which "
       "GeoJSON is"});
  list.push_back({"not-an-object", geojson("[1, 2, 3]"), "zones.geojson: is not a GeoJSON object"});
  list.push_back(
      {"missing-field", geojson(GeoJsonOf(good)), "zones.geojson: feature 1 has no property ADM1", "ADM1"});
  // A ring that crosses itself is read: even-odd keeps the two triangles of the bow.
  list.push_back(
      {"self-intersecting",
       geojson(polygon("[[[20.1, 40.1], [20.9, 40.9], [20.9, 40.1], [20.1, 40.9], [20.1, 40.1]]]")), ""});

  ZoneFiles shapefile = ShapefileOf(good, kWgs84Prj);
  ZoneFiles cut = shapefile;
  cut[".shp"].resize(cut[".shp"].size() - 20);
  list.push_back({"shp-cut-short", cut, "zones.shp: shape 1 is cut short or damaged"});
  ZoneFiles without_index = shapefile;
  without_index.erase(".shx");
  list.push_back({"shx-missing", without_index,
                  "zones.shp: cannot be read as a shapefile with its .shx (missing, cut short or damaged)"});
  ZoneFiles without_prj = shapefile;
  without_prj.erase(".prj");
  list.push_back({"prj-missing", without_prj,
                  "zones.shp: has no .prj beside it: the coordinate system of its zones is unknown"});
  ZoneFiles unreadable_prj = shapefile;
  unreadable_prj[".prj"] = Text("GEOGCS[\"nowhere\",DATUM[");
  list.push_back({"prj-unreadable", unreadable_prj, "zones.prj: PROJ cannot read its coordinate system"});
  ZoneFiles few_records = shapefile;
  few_records[".dbf"][4] = 0;
  list.push_back({"dbf-without-records", few_records, "zones.shp: its .dbf holds 0 records for 1 shapes"});
  ZoneFiles huge = ShapefileOf({{"Far", {{{{1e300, 40}, {21, 40}, {21, 41}}}}}}, kWgs84Prj);
  list.push_back({"shp-huge-coordinates", huge,
                  "zones.shp: the zone Far has a corner (1e+300, 40) that has no place on the cube's map"});
  ZoneFiles points = shapefile;
  points[".shp"][32] = points[".shx"][32] = 1;
  list.push_back({"points-not-polygons", points, "zones.shp: holds shapes of type 1, not polygons"});
  return list;
}

}  // namespace quorvel::testing
