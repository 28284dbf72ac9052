#include "series/stac_catalog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <system_error>

#include "convert/standard_bil.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/output_files.h"
#include "platform/paths.h"
#include "platform/whole_file.h"
#include "series/footprint.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr char kStacVersion[] = "1.0.0";
constexpr char kProjection[] = "https://stac-extensions.github.io/projection/v1.1.0/schema.json";
constexpr char kRaster[] = "https://stac-extensions.github.io/raster/v1.1.0/schema.json";
constexpr char kGeoTiffType[] = "image/tiff; application=geotiff; profile=cloud-optimized";
constexpr char kJsonType[] = "application/json";
constexpr char kCatalogueFolder[] = "stac";
constexpr char kItemsFolder[] = "items";
constexpr char kCollectionFile[] = "collection.json";
// Quorvel's own fields of an item, from which its collection is described again.
constexpr char kImageKindField[] = "quorvel:image_kind";
constexpr char kCrsField[] = "quorvel:coordinate_system";

// `text` (JSON of two spaces' indentation) with each array of numbers alone on one line: "[-20.5, 59.75]",
// so that a polygon has a place a line. Line breaks in JSON text are its layout's, never a string's.
std::string WithNumberArraysOnOneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') in_string = true;
    if (c != '[') {
      out += c;
      continue;
    }
    const std::size_t end = text.find_first_of("[]{\"", i + 1);
    if (end == std::string::npos || text[end] != ']') {
      out += c;
      continue;
    }
    std::string numbers;
    for (std::size_t k = i + 1; k < end; ++k) {
      const char d = text[k];
      if (d == ',') {
        numbers += ", ";
      } else if (d != ' ' && d != '\n') {
        numbers += d;
      }
    }
    out += "[" + numbers + "]";
    i = end;
  }
  return out;
}

// JSON text of fixed layout: two spaces of indentation, arrays of numbers on one line, keys in the order
// they were set, text that is not UTF-8 as U+FFFD, and a line feed at the end.
std::string TextOf(const Json& json) {
  return WithNumberArraysOnOneLine(json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) + "\n";
}

// One part of a path as it goes into a relative link (a URI reference): letters, digits and the characters
// a path's part may hold as they are (RFC 3986's unreserved and sub-delims, ":" and "@"); every other byte
// percent-encoded, so "#", "?", "%", spaces and bytes beyond ASCII take no other meaning.
std::string HrefPart(const std::string& part) {
  static constexpr char kKept[] = "-._~!$&'()*+,;=:@";
  std::string out;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alnum =
        (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    if (alnum || (byte != 0 && std::string_view(kKept).find(c) != std::string_view::npos)) {
      out += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    }
  }
  return out;
}

std::string Href(const std::vector<std::string>& parts) {
  std::string href;
  for (const std::string& part : parts) href += (href.empty() ? "" : "/") + HrefPart(part);
  return href;
}

std::string Up(std::size_t levels) {
  std::string up;
  for (std::size_t i = 0; i < levels; ++i) up += "../";
  return up;
}

// The parts with the extension of the last one replaced.
std::vector<std::string> WithExtension(std::vector<std::string> parts, const std::string& extension) {
  parts.back() = ReplaceExtension(parts.back(), extension);
  return parts;
}

void CheckParts(const std::vector<std::string>& parts) {
  if (parts.empty()) throw Error("the catalogue has no place for an image without a name");
  for (const std::string& part : parts) {
    const bool separator =
        std::any_of(part.begin(), part.end(), [](char c) { return c == '\0' || EndsFolderPart(c); });
    if (part.empty() || part == "." || part == ".." || separator)
      throw Error("the catalogue cannot place \"" + part + "\" inside its folder");
  }
}

std::string JoinAll(std::string folder, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) folder = JoinPath(folder, part);
  return folder;
}

// Makes the folder and those above it; another job making the same folder at the same time is no failure.
void MakeFolders(const std::string& folder) {
  std::error_code error;
  fs::create_directories(NativePath(folder), error);
  if (!IsFolder(folder))
    throw Error("Cannot create folder " + folder + ": " + (error ? error.message() : "it is not a folder"));
}

// Writes `text` to `path` whole: under a temporary name beside it, renamed into place.
void WriteWhole(const std::string& path, const std::string& text) {
  MakeFolders(FolderOf(path));
  OutputFiles files;
  File& file = files.Create(path);
  file.Write(text.data(), text.size());
  files.Commit();
}

std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// What decides a product: the grid (size, projection code, R1 to R8) and the kind (image kind, valid bytes,
// missing value, calibration), as the header stores them; the values the GeoTIFF holds (bytes or floats).
std::string ProductKey(const ImageHeader& h, PixelValues values) {
  std::string key;
  const auto add_byte = [&key](int byte) { key += static_cast<char>(byte & 0xFF); };
  for (const int byte : {int{h.ProjectionCode}, h.Rows & 0xFF, h.Rows >> 8, h.Cols & 0xFF, h.Cols >> 8,
                         int{h.ImageKind}, int{h.LowestValid}, int{h.HighestValid}, int{h.MissingValue},
                         values == PixelValues::kPhysical ? 1 : 0})
    add_byte(byte);
  for (const SixByteReal* real :
       {&h.R1, &h.R2, &h.R3, &h.R4, &h.R5, &h.R6, &h.R7, &h.R8, &h.Slope, &h.Intercept})
    for (const std::uint8_t byte : real->bytes) add_byte(byte);
  return key;
}

// A collection's id: its kind, projection, size and a hash of the rest ("kind1-geographic-700x800-3f2a9c1b"),
// made of lower-case letters, digits and "-" only.
std::string ProductId(const ImageHeader& h, const std::string& key) {
  std::string projection;
  switch (h.ProjectionCode) {
    case 2: projection = "hammer"; break;
    case 3: projection = "geographic"; break;
    case 4: projection = "lcc"; break;
    case 5: projection = "geos"; break;
    case 6: projection = "laea"; break;
    case 8: projection = "aea"; break;
    case 9: projection = "goode"; break;
    default: projection = "code" + std::to_string(h.ProjectionCode);
  }
  char hash[20];
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(Fnv1a(key) >> 32));
  return "kind" + std::to_string(h.ImageKind) + "-" + projection + "-" + std::to_string(h.Rows) + "x" +
         std::to_string(h.Cols) + "-" + hash;
}

bool IsProductId(const std::string& id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

Json BboxJson(const Bounds& b) {
  return Json::array({b.west, b.south, b.east, b.north});
}

Json GeometryJson(const Footprint& footprint) {
  const auto ring_json = [](const std::vector<Place>& ring) {
    Json positions = Json::array();
    for (const Place& p : ring) positions.push_back(Json::array({p.first, p.second}));
    return Json::array({positions});
  };
  Json geometry;
  if (footprint.polygons.size() == 1) {
    geometry["type"] = "Polygon";
    geometry["coordinates"] = ring_json(footprint.polygons.front());
  } else {
    geometry["type"] = "MultiPolygon";
    geometry["coordinates"] = Json::array();
    for (const auto& polygon : footprint.polygons) geometry["coordinates"].push_back(ring_json(polygon));
  }
  return geometry;
}

double Real(const SixByteReal& r) {
  return static_cast<double>(ToExtended(r));
}

std::string StartText(const Period& period) {
  return IsoText(period.start) + "T00:00:00Z";
}

std::string EndText(const Period& period) {
  return IsoText(period.end) + "T23:59:59Z";
}

// A collection's title, "Image kind 1, WGS 84, 240 x 320 pixels", and its description, from what its items
// say of their product.
struct CollectionText {
  std::string title, description;
};
CollectionText CollectionTextOf(int kind, const std::string& crs, const Json& shape) {
  const bool sized =
      shape.is_array() && shape.size() == 2 && shape[0].is_number_integer() && shape[1].is_number_integer();
  const std::string size =
      sized ? std::to_string(shape[0].get<long>()) + " x " + std::to_string(shape[1].get<long>()) + " pixels"
            : std::string("pixels");
  const std::string system = crs.empty() ? "no coordinate system" : crs;
  return {"Image kind " + std::to_string(kind) + ", " + system + ", " + size,
          "GeoTIFFs converted by quorvel-cli, one per period, of the images of kind " + std::to_string(kind) +
              " on one grid of " + size + " (" + system + ")."};
}

}  // namespace

// What the images of one product share: everything of an item that follows from the grid and the kind.
struct StacCatalogue::Product {
  std::string id;
  Json geometry;  // null without a footprint
  std::optional<Bounds> bbox;
  Json projection;  // the proj: fields and Quorvel's own
  Json band;        // raster:bands' one band
};

StacCatalogue::StacCatalogue(std::string dir, CrsCache* crs_cache)
    : dir_(WithoutTrailingSeparators(std::move(dir))),
      catalog_path_(JoinPath(dir_, "catalog.json")),
      crs_cache_(crs_cache != nullptr ? crs_cache : &own_crs_cache_) {}

StacCatalogue::~StacCatalogue() = default;

std::string StacCatalogue::ItemPath(const std::vector<std::string>& parts) const {
  CheckParts(parts);
  return JoinAll(JoinPath(JoinPath(dir_, kCatalogueFolder), kItemsFolder), WithExtension(parts, ".json"));
}

std::shared_ptr<const StacCatalogue::Product> StacCatalogue::ProductOf(const StacImage& image,
                                                                       EdgeBounds& edges) {
  const std::string key = ProductKey(image.header, image.values);
  const std::lock_guard lock(products_mutex_);
  if (const auto found = products_.find(key); found != products_.end()) return found->second;

  auto product = std::make_shared<Product>();
  const ImageHeader& h = image.header;
  product->id = ProductId(h, key);
  const Georeference place = GeoreferenceOf(h, crs_cache_);
  Json& p = product->projection;
  if (place.crs && place.transform) {
    const CoordinateSystem& crs = *place.crs;
    if (crs.epsg) {
      p["proj:epsg"] = *crs.epsg;
    } else {
      p["proj:epsg"] = nullptr;
      p["proj:wkt2"] = crs.wkt2;
      Json projjson = Json::parse(crs.projjson, nullptr, false);
      p["proj:projjson"] = projjson.is_discarded() ? Json(nullptr) : projjson;
    }
    p["proj:shape"] = Json::array({h.Rows, h.Cols});
    const AffineTransform& t = *place.transform;
    p["proj:transform"] = Json::array({t.dx, 0.0, t.x0, 0.0, -t.dy, t.y0});
    std::optional<ImageOutline> outline;
    try {
      outline = edges.Outline(h);
    } catch (const Error&) {  // PROJ cannot invert the system: no footprint
    }
    if (const auto footprint = outline ? FootprintOf(*outline) : std::nullopt) {
      product->geometry = GeometryJson(*footprint);
      product->bbox = footprint->bbox;
    }
    p[kCrsField] = crs.name;
  } else {
    p["proj:epsg"] = nullptr;  // no coordinate system
    p["proj:shape"] = Json::array({h.Rows, h.Cols});
    p[kCrsField] = nullptr;
  }
  p[kImageKindField] = h.ImageKind;

  Json& band = product->band;
  if (image.values == PixelValues::kPhysical) {
    band["data_type"] = "float32";
    band["nodata"] = "nan";
  } else {
    band["data_type"] = "uint8";
    if (const auto nodata = StandardNodata(h.LowestValid, h.HighestValid, h.MissingValue))
      band["nodata"] = *nodata;
    band["scale"] = Real(h.Slope);
    band["offset"] = Real(h.Intercept);
  }
  products_.emplace(key, product);
  return product;
}

void StacCatalogue::WriteItem(const StacImage& image, EdgeBounds& edges) {
  const std::string path = ItemPath(image.parts);
  const std::shared_ptr<const Product> product = ProductOf(image, edges);
  // The item lies under DIR/stac/items, as deep as the image's place under DIR.
  const std::size_t depth = image.parts.size() + 1;
  // Its id: the GeoTIFF's place under DIR without the extension, folders joined by "/".
  std::string id;
  for (std::size_t i = 0; i < image.parts.size(); ++i) {
    const std::string& part = image.parts[i];
    const std::string without = i + 1 == image.parts.size() ? ReplaceExtension(part, "") : part;
    id += (i == 0 ? "" : "/") + (without.empty() ? part : without);
  }

  Json item;
  item["type"] = "Feature";
  item["stac_version"] = kStacVersion;
  item["stac_extensions"] = Json::array({kProjection, kRaster});
  item["id"] = id;
  item["geometry"] = product->geometry;
  if (product->bbox) item["bbox"] = BboxJson(*product->bbox);
  Json& properties = item["properties"];
  if (!image.title.empty()) properties["title"] = image.title;
  properties["datetime"] = StartText(image.period);
  properties["start_datetime"] = StartText(image.period);
  properties["end_datetime"] = EndText(image.period);
  for (const auto& [name, value] : product->projection.items()) properties[name] = value;

  const std::string root = Up(depth) + "catalog.json";
  const std::string collection = Up(depth - 1) + product->id + "/" + kCollectionFile;
  item["links"] = Json::array({
      {{"rel", "root"}, {"href", root}, {"type", kJsonType}},
      {{"rel", "parent"}, {"href", collection}, {"type", kJsonType}},
      {{"rel", "collection"}, {"href", collection}, {"type", kJsonType}},
  });
  Json& assets = item["assets"];
  Json band = product->band;
  if (!image.unit.empty()) band["unit"] = image.unit;
  assets["data"] = {{"href", Up(depth) + Href(image.parts)},
                    {"type", kGeoTiffType},
                    {"roles", Json::array({"data"})},
                    {"raster:bands", Json::array({band})}};
  if (image.thumbnail) {
    assets["thumbnail"] = {{"href", Up(depth) + Href(WithExtension(image.parts, ".png"))},
                           {"type", "image/png"},
                           {"roles", Json::array({"thumbnail"})}};
  }
  item["collection"] = product->id;
  WriteWhole(path, TextOf(item));
}

namespace {

// An item found under DIR/stac/items, as its collection needs it.
struct FoundItem {
  std::vector<std::string> parts;  // its place under DIR/stac/items, its name ending in ".json"
  std::string id, start, end;
  std::optional<Bounds> bbox;
};

struct FoundCollection {
  std::vector<FoundItem> items;
  int kind = 0;
  std::string crs;
  Json shape;
};

// The item's bbox, when it has one of four numbers.
std::optional<Bounds> BboxOf(const Json& item) {
  const auto found = item.find("bbox");
  if (found == item.end() || !found->is_array() || found->size() != 4) return std::nullopt;
  for (const Json& n : *found) {
    if (!n.is_number()) return std::nullopt;
  }
  return Bounds{(*found)[0].get<double>(), (*found)[2].get<double>(), (*found)[1].get<double>(),
                (*found)[3].get<double>()};
}

std::optional<std::string> TextField(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The extent of a collection's items: the union of their boxes (the images of a product share one grid, and
// so one box); the whole earth where a box crosses the antimeridian and the boxes differ, or none has one.
Bounds ExtentOf(const std::vector<FoundItem>& items) {
  std::optional<Bounds> all;
  bool crossing = false, differ = false;
  for (const FoundItem& item : items) {
    if (!item.bbox) continue;
    const Bounds& b = *item.bbox;
    crossing = crossing || b.west > b.east;
    if (!all) {
      all = b;
      continue;
    }
    differ = differ || b.west != all->west || b.east != all->east;
    all->west = std::min(all->west, b.west);
    all->east = std::max(all->east, b.east);
    all->south = std::min(all->south, b.south);
    all->north = std::max(all->north, b.north);
  }
  if (!all) return {-180, 180, -90, 90};
  if (crossing && differ) all->west = -180, all->east = 180;
  return *all;
}

}  // namespace

StacCatalogueWritten StacCatalogue::WriteCatalogue() const {
  const std::string stac = JoinPath(dir_, kCatalogueFolder), items_root = JoinPath(stac, kItemsFolder);
  StacCatalogueWritten written;
  std::map<std::string, FoundCollection> collections;

  // The items there, in the byte order of their paths.
  std::vector<std::vector<std::string>> found;
  std::error_code error;
  const fs::path root = NativePath(items_root);
  if (IsFolder(items_root)) {
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      const std::string name = Utf8Path(it->path().filename());
      std::error_code kind_error;
      if (!name.ends_with(".json") || !it->is_regular_file(kind_error)) continue;
      std::vector<std::string> parts;
      for (const fs::path& part : it->path().lexically_relative(root)) parts.push_back(Utf8Path(part));
      found.push_back(std::move(parts));
    }
  }
  std::sort(found.begin(), found.end());

  for (std::vector<std::string>& parts : found) {
    const std::string path = JoinAll(items_root, parts);
    const std::string geotiff = JoinAll(dir_, WithExtension(parts, ".tif"));
    const auto left_out = [&](const std::string& why) { written.left_out.push_back(path + ": " + why); };
    const WholeFileText text = ReadWholeFile(path);
    const Json item = text.read ? Json::parse(text.text, nullptr, false) : Json();
    if (!item.is_object() || TextField(item, "type") != "Feature" || !item.contains("properties") ||
        !item["properties"].is_object()) {
      left_out("not an item of the catalogue");
      continue;
    }
    const Json& properties = item["properties"];
    const auto collection = TextField(item, "collection");
    const auto id = TextField(item, "id");
    const auto start = TextField(properties, "start_datetime"), end = TextField(properties, "end_datetime");
    if (!collection || !IsProductId(*collection) || !id || !start || !end) {
      left_out("not an item of the catalogue");
      continue;
    }
    const auto status = StatusOf(geotiff);
    if (!status || status->kind != FileKind::kRegular) {
      RemoveFile(path);
      left_out("its GeoTIFF " + geotiff + " is gone; the item is removed");
      continue;
    }
    FoundCollection& c = collections[*collection];
    if (c.items.empty()) {
      const auto kind = properties.find(kImageKindField);
      c.kind = kind != properties.end() && kind->is_number_integer() ? kind->get<int>() : 0;
      c.crs = TextField(properties, kCrsField).value_or("");
      const auto shape = properties.find("proj:shape");
      if (shape != properties.end()) c.shape = *shape;
    }
    c.items.push_back({parts, *id, *start, *end, BboxOf(item)});
  }

  Json catalogue;
  catalogue["type"] = "Catalog";
  catalogue["id"] = "quorvel";
  catalogue["stac_version"] = kStacVersion;
  catalogue["title"] = "Images converted by Quorvel";
  catalogue["description"] =
      "Cloud-optimised GeoTIFFs written by quorvel-cli convert --stac: one collection per product (one grid "
      "and image kind), one item per image and period.";
  catalogue["links"] = Json::array({{{"rel", "root"}, {"href", "./catalog.json"}, {"type", kJsonType}}});

  for (auto& [id, c] : collections) {
    std::stable_sort(c.items.begin(), c.items.end(),
                     [](const FoundItem& a, const FoundItem& b) { return a.start < b.start; });
    const CollectionText text = CollectionTextOf(c.kind, c.crs, c.shape);
    const std::string& title = text.title;
    Json collection;
    collection["type"] = "Collection";
    collection["stac_version"] = kStacVersion;
    collection["id"] = id;
    collection["title"] = title;
    collection["description"] = text.description;
    collection["license"] = "proprietary";
    std::string first = c.items.front().start, last = c.items.front().end;
    for (const FoundItem& item : c.items) {
      first = std::min(first, item.start);
      last = std::max(last, item.end);
    }
    collection["extent"] = {{"spatial", {{"bbox", Json::array({BboxJson(ExtentOf(c.items))})}}},
                            {"temporal", {{"interval", Json::array({Json::array({first, last})})}}}};
    Json links = Json::array({{{"rel", "root"}, {"href", "../../catalog.json"}, {"type", kJsonType}},
                              {{"rel", "parent"}, {"href", "../../catalog.json"}, {"type", kJsonType}}});
    for (const FoundItem& item : c.items) {
      links.push_back({{"rel", "item"},
                       {"href", "../" + std::string(kItemsFolder) + "/" + Href(item.parts)},
                       {"type", "application/geo+json"}});
    }
    collection["links"] = std::move(links);
    WriteWhole(JoinPath(JoinPath(stac, id), kCollectionFile), TextOf(collection));
    catalogue["links"].push_back(
        {{"rel", "child"},
         {"href", "./" + std::string(kCatalogueFolder) + "/" + id + "/" + kCollectionFile},
         {"type", kJsonType},
         {"title", title}});
    written.items += c.items.size();
  }
  written.collections = collections.size();
  WriteWhole(catalog_path_, TextOf(catalogue));

  // The collections of an earlier run that no item names now.
  if (const auto names = FolderNames(stac)) {
    for (const std::string& name : *names) {
      if (name == kItemsFolder || collections.count(name) || !IsProductId(name)) continue;
      const std::string folder = JoinPath(stac, name);
      if (RemoveFile(JoinPath(folder, kCollectionFile))) fs::remove(NativePath(folder), error);
    }
  }
  return written;
}

std::vector<std::string> StacCatalogue::RemoveStaleTemporaries() const {
  std::vector<std::string> removed;
  const auto take = [&removed](const std::string& folder) {
    for (std::string& path : OutputFiles::RemoveStaleTemporaries(folder)) removed.push_back(std::move(path));
  };
  take(dir_);
  const std::string stac = JoinPath(dir_, kCatalogueFolder);
  if (!IsFolder(stac)) return removed;
  take(stac);
  std::error_code error;
  const fs::path root = NativePath(stac);
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) take(Utf8Path(it->path()));
  }
  return removed;
}

}  // namespace quorvel
