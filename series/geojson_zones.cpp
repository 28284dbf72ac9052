// GeoJSON zones, parsed with nlohmann-json: the only module that sees it.
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "series/zones.h"

namespace quorvel {

namespace {

using Json = nlohmann::json;

// Deeper than any GeoJSON geometry (a MultiPolygon's positions lie at depth 7 of a FeatureCollection) with
// room for properties; deeper text is refused while it is parsed, before it takes memory.
constexpr int kDeepest = 64;

// Walks one parsed document from the root down to its rings and gathers the zones in `out_`, in
// the order of the features. The methods pass a half-made Zone along by reference, and it joins
// `out_` only once its geometry has been read. Any breach throws a ZonesError that begins with the
// file's name, so no partial result is returned. One Reader serves one Read, which moves `out_`
// away.
class Reader {
 public:
  Reader(std::string file, const std::optional<std::string>& field) : file_(std::move(file)), field_(field) {}

  ZoneFile Read(const Json& root) {
    if (!root.is_object()) Fail("is not a GeoJSON object");
    const std::string type = Type(root, "the file");
    if (type == "FeatureCollection") {
      const auto features = root.find("features");
      if (features == root.end() || !features->is_array()) Fail("is a FeatureCollection without features");
      for (const Json& feature : *features) Feature(feature);
    } else if (type == "Feature") {
      Feature(root);
    } else {
      // There are no properties to look a field up in, so asking for one is refused; otherwise the
      // single zone is named "1", as a first feature without a name would be.
      if (field_) Fail("is a bare geometry, which has no field " + *field_);
      Zone zone{"1", {}};
      Geometry(root, zone);
      out_.zones.push_back(std::move(zone));
    }
    // Checked last, so projected coordinates such as [500000, 4649776] are refused for their range
    // before the crs is looked at. A null crs counts as none.
    if (const auto crs = root.find("crs"); crs != root.end() && !crs->is_null()) CheckCrs(*crs);
    return std::move(out_);
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const { throw ZonesError(file_ + ": " + why); }
  [[noreturn]] void FailZone(const Zone& zone, const std::string& why) const {
    throw ZonesError(file_ + ": the zone " + ShownName(zone.name) + " " + why);
  }

  std::string Type(const Json& object, const std::string& what) const {
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string()) Fail(what + " has no GeoJSON type");
    return type->get<std::string>();
  }

  // A property as a name: text as it is, a number or a truth value as JSON writes it; nothing for null.
  static std::optional<std::string> NameText(const Json& value) {
    // Feature treats null as if the property were absent: refused when the caller named a field,
    // otherwise replaced by the feature's number.
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
  }

  void Feature(const Json& feature) {
    // Each call appends exactly one zone or throws, so this is the feature's place in the file,
    // counted from 1: with two zones read, the next is "3" unless it has a name.
    const std::size_t number = out_.zones.size() + 1;
    Zone zone{std::to_string(number), {}};
    if (!feature.is_object() || Type(feature, "feature " + std::to_string(number)) != "Feature")
      Fail("feature " + std::to_string(number) + " is not a Feature");
    const auto properties = feature.find("properties");
    const bool has_properties = properties != feature.end() && properties->is_object();
    const std::string wanted = field_.value_or("name");
    std::optional<std::string> name;
    if (has_properties) {
      if (const auto value = properties->find(wanted); value != properties->end()) name = NameText(*value);
    }
    if (name) {
      zone.name = *name;
    } else if (field_) {
      Fail("feature " + std::to_string(number) + " has no property " + *field_);
    }
    const auto geometry = feature.find("geometry");
    // A missing member is refused, but a null geometry is valid GeoJSON: the zone is kept without
    // rings, which also keeps the numbering of later features right.
    if (geometry == feature.end()) FailZone(zone, "has no geometry member");
    if (!geometry->is_null()) Geometry(*geometry, zone);
    out_.zones.push_back(std::move(zone));
  }

  void Geometry(const Json& geometry, Zone& zone) const {
    if (!geometry.is_object()) FailZone(zone, "has a geometry that is not an object");
    const std::string type = Type(geometry, "the zone " + ShownName(zone.name) + "'s geometry");
    const auto coordinates = geometry.find("coordinates");
    // The type is judged before the coordinates, so a GeometryCollection, which has none, is
    // refused for what it is.
    if (type != "Polygon" && type != "MultiPolygon")
      FailZone(zone, "is a " + type + ": a zone is a Polygon or a MultiPolygon");
    if (coordinates == geometry.end() || !coordinates->is_array()) FailZone(zone, "has no coordinates");
    if (type == "Polygon") {
      Polygon(*coordinates, zone);
    } else {
      // The rings of all the polygons go into one list; which polygon a ring came from is not
      // kept.
      for (const Json& polygon : *coordinates) Polygon(polygon, zone);
    }
  }

  void Polygon(const Json& polygon, Zone& zone) const {
    if (!polygon.is_array()) FailZone(zone, "has a polygon that is not an array of rings");
    for (const Json& ring : polygon) {
      if (!ring.is_array()) FailZone(zone, "has a ring that is not an array of positions");
      std::vector<double> x, y;
      for (const Json& position : ring) {
        // Further numbers, such as a height, are ignored: [13.4, 52.5, 34] is longitude 13.4,
        // latitude 52.5.
        if (!position.is_array() || position.size() < 2 || !position[0].is_number() ||
            !position[1].is_number())
          FailZone(zone, "has a position that is not an array of numbers");
        const double longitude = position[0].get<double>(), latitude = position[1].get<double>();
        // The limits themselves are allowed. Written as a negated range so that a NaN would fail
        // too.
        if (!(longitude >= -180 && longitude <= 180 && latitude >= -90 && latitude <= 90))
          FailZone(zone, "has a position beyond -180 to 180 degrees of longitude or -90 to 90 of latitude");
        x.push_back(longitude);
        y.push_back(latitude);
      }
      zone.rings.push_back(CheckedRing(std::move(x), std::move(y), file_, zone.name));
    }
  }

  // The coordinate system member of GeoJSON's earlier form: only WGS 84's longitude and latitude are read.
  void CheckCrs(const Json& crs) const {
    const Json* name = nullptr;
    if (crs.is_object()) {
      if (const auto properties = crs.find("properties");
          properties != crs.end() && properties->is_object()) {
        if (const auto found = properties->find("name"); found != properties->end()) name = &*found;
      }
    }
    const std::string text = name && name->is_string() ? name->get<std::string>() : "";
    // Accepts "urn:ogc:def:crs:OGC:1.3:CRS84" and "EPSG:4326" alike; positions are read longitude
    // first under either name.
    if (text.find("CRS84") == std::string::npos && !text.ends_with("4326"))
      Fail("names a coordinate system other than longitude and latitude on WGS 84, which GeoJSON is");
  }

  std::string file_;
  std::optional<std::string> field_;
  ZoneFile out_;
};

}  // namespace

ZoneFile GeoJsonZones(const std::string& text, const std::string& name,
                      const std::optional<std::string>& field) {
  Json root;
  try {
    // Called at each step of the parse; returning true keeps the value. The ZonesError thrown here
    // is no Json::exception, so it passes the handler below unchanged.
    root = Json::parse(text, [&name](int depth, Json::parse_event_t, Json&) {
      if (depth > kDeepest)
        throw ZonesError(name + ": nests deeper than " + std::to_string(kDeepest) +
                         " levels, as no GeoJSON does");
      return true;
    });
  } catch (const Json::exception& e) {
    // nlohmann's text after its own tag ("[json.exception.parse_error.101] ").
    std::string_view why = e.what();
    if (const std::size_t end = why.find("] "); why.starts_with("[json.") && end != std::string_view::npos)
      why.remove_prefix(end + 2);
    throw ZonesError(name + ": not JSON: " + std::string(why));
  }
  return Reader(name, field).Read(root);
}

}  // namespace quorvel
