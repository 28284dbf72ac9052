// Zones: named areas of the earth (administrative units, catchments, markets' hinterlands) read from a
// GeoJSON file or a shapefile, each the rings of its polygons (outer rings and holes), for the statistics of
// a cube's pixels by zone (series/zonal_statistics.h).
//
// A GeoJSON file (RFC 7946: longitude and latitude in degrees on WGS 84) is a FeatureCollection, a Feature
// or a bare Polygon or MultiPolygon; each feature is a zone whose geometry is a Polygon, a MultiPolygon or
// null (a zone of no area). A shapefile (.shp with its .shx, .dbf and .prj) holds polygons, each record a
// zone, in the coordinate system its .prj names.
//
// A zone is named by its property or attribute `field` when one is asked for (a zone without it is refused),
// otherwise by its `name` property (in a shapefile the attribute called name in any case) when it has one,
// otherwise by its number in the file, from 1.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace quorvel {

// A closed ring of corners, in the order of the file; the edge from the last corner back to the first closes
// it (a last corner equal to the first is not kept twice). At least three corners.
struct ZoneRing {
  std::vector<double> x, y;
};

struct Zone {
  std::string name;
  // The rings of all its polygons: a point is inside the zone where it is inside an odd number of them
  // (even-odd), so that holes cut out what their outer ring holds.
  std::vector<ZoneRing> rings;
};

struct ZoneFile {
  std::string path;  // the file, for messages
  std::vector<Zone> zones;
  // The coordinate system of the corners as a PROJ string or WKT (a shapefile's .prj); empty for longitude
  // and latitude in degrees on WGS 84 (GeoJSON).
  std::string crs;
  std::string crs_file;  // the file that names it (the .prj), for messages
};

// A zone's name as a message shows it: control characters and bytes that are not UTF-8 become U+FFFD, and a
// name longer than 200 bytes is cut there and ends in "...".
std::string ShownName(const std::string& name);

// A zones file that cannot be read, or holds what is not a zone: the message names the file (and the zone
// or the line).
class ZonesError : public Error {
 public:
  using Error::Error;
};

// The zones of the file at `path`, by its extension: .geojson or .json (GeoJSON), .shp (a shapefile), in any
// case. Raises ZonesError for another extension, a file that cannot be read or is not of its kind, a
// geometry that is not a polygon, a ring of fewer than three corners, a coordinate that is not a finite
// number (in GeoJSON also one beyond -180 to 180 degrees of longitude or -90 to 90 of latitude), and for a
// `field` that a zone lacks.
ZoneFile ReadZones(const std::string& path, const std::optional<std::string>& field);

// The zones of GeoJSON text, `name` standing for the file in messages (series/geojson_zones.cpp).
ZoneFile GeoJsonZones(const std::string& text, const std::string& name,
                      const std::optional<std::string>& field);

// The zones of the shapefile at `path` (the .shp; its .shx, .dbf and .prj beside it), read through
// Quorvel's own files (series/shapefile_zones.cpp).
ZoneFile ShapefileZones(const std::string& path, const std::optional<std::string>& field);

// Checks and keeps one ring's corners: drops a last corner equal to the first, and raises ZonesError naming
// `zone` for a coordinate that is not finite or a ring of fewer than three corners.
ZoneRing CheckedRing(std::vector<double> x, std::vector<double> y, const std::string& file,
                     const std::string& zone);

}  // namespace quorvel
