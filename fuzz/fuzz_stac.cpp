// Fuzz target, the STAC catalogue: arbitrary bytes as an image's header, catalogued as the GeoTIFF of a name
// made of its title (split at "/" into folders, ".tif" added), with its title as the item's title, its period
// and values picked by the input's last byte. Names and titles are outside input; so are the header's
// numbers, which make the footprint. An Error (a name that would lead outside the folder) is the expected
// way for a hostile input to end; anything else (a crash, a sanitizer report, another exception, a hang) is a
// finding. Checked after every run:
// - a name with an empty part, "." or ".." is refused, and nothing at all is written;
// - otherwise exactly the item, its collection and the catalogue are written, all under the catalogue's
//   folder, each whole JSON; the item's id and title are the name and title (bytes that are not UTF-8 as
//   U+FFFD); its data asset's href, decoded, leads to the GeoTIFF; every number of its geometry and bbox is
//   a longitude or latitude; the catalogue lists the one item.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "convert/georeference.h"
#include "fuzz/fuzz_support.h"
#include "image/image_header.h"
#include "platform/errors.h"
#include "series/archive_dates.h"
#include "series/stac_catalog.h"

using namespace quorvel;
using namespace quorvel::fuzz;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The text as nlohmann-json keeps it after a dump that replaces what is not UTF-8, and a parse.
std::string AsJsonKeepsIt(const std::string& text) {
  return Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

std::string Decoded(const std::string& href) {
  std::string text;
  for (std::size_t i = 0; i < href.size(); ++i) {
    if (href[i] == '%') {
      FUZZ_CHECK(i + 2 < href.size() && std::isxdigit(static_cast<unsigned char>(href[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(href[i + 2])));
      text += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      FUZZ_CHECK(std::string(" #?\"\\<>{}|^`").find(href[i]) == std::string::npos);
      FUZZ_CHECK(static_cast<unsigned char>(href[i]) > 0x20 && static_cast<unsigned char>(href[i]) < 0x7F);
      text += href[i];
    }
  }
  return text;
}

void CheckPlaces(const Json& value, bool longitude_first) {
  if (value.is_array() && !value.empty() && value[0].is_number()) {
    FUZZ_CHECK(value.size() == 2);
    for (std::size_t i = 0; i < 2; ++i) {
      FUZZ_CHECK(value[i].is_number());
      const double d = value[i].get<double>();
      FUZZ_CHECK(std::isfinite(d) && std::fabs(d) <= ((i == 0) == longitude_first ? 180 : 90));
    }
    return;
  }
  FUZZ_CHECK(value.is_array());
  for (const Json& inner : value) CheckPlaces(inner, longitude_first);
}

std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_directory()) files.insert(fs::relative(it->path(), folder).string());
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Workspace& dir = TheWorkspace();
  const HeaderLoad load = ParseImageHeader(data, size);
  if (!load.valid) return 0;  // the catalogue is written only for images that converted
  const ImageHeader& h = load.header;

  const std::string title(h.Title.data(), std::find(h.Title.begin(), h.Title.end(), '\0'));
  std::vector<std::string> parts{""};
  for (const char c : title) {
    if (c == '/') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  if (parts.size() > 4) parts.resize(4);
  parts.back() += ".tif";
  const bool refused = std::any_of(parts.begin(), parts.end(),
                                   [](const std::string& p) { return p.empty() || p == "." || p == ".."; });

  const std::uint8_t last = size > 0 ? data[size - 1] : 0;
  StacImage image;
  image.parts = parts;
  image.thumbnail = (last & 2) != 0;
  image.header = h;
  image.title = title;
  const CivilDate start = DateOfDay(DaysSinceEpoch({2000, 1, 1}) + (last * 37) % 9000);
  image.period = {start, DateOfDay(DaysSinceEpoch(start) + last % 31), PeriodKind::kListed};
  image.values = (last & 1) != 0 ? PixelValues::kPhysical : PixelValues::kStored;
  image.unit = (last & 4) != 0 ? title : "";

  const std::string root = dir / "catalogue";
  std::string geotiff = root;
  for (const std::string& part : parts) geotiff += "/" + part;
  std::error_code error;
  StacCatalogue catalogue(root, &TheCrsCache());
  EdgeBounds edges(&TheCrsCache());
  bool item_written = false;
  try {
    // The GeoTIFF the item describes, as the conversion would have left it.
    if (!refused) {
      fs::create_directories(fs::path(geotiff).parent_path());
      std::ofstream(geotiff, std::ios::binary) << "II*";
      FUZZ_CHECK(ReadAll(geotiff));
    }
    catalogue.WriteItem(image, edges);
    item_written = true;
  } catch (const Error&) {
  }
  FUZZ_CHECK(item_written != refused);
  if (refused) {
    FUZZ_CHECK(!fs::exists(root));
    FUZZ_CHECK(dir.Entries() == 0);
    return 0;
  }
  const StacCatalogueWritten written = catalogue.WriteCatalogue();
  FUZZ_CHECK(written.items == 1 && written.collections == 1 && written.left_out.empty());

  std::set<std::string> expected{"catalog.json", fs::relative(geotiff, root).string(),
                                 fs::relative(catalogue.ItemPath(parts), root).string()};
  const Json item = Json::parse(*ReadAll(catalogue.ItemPath(parts)));
  const std::string collection = item["collection"];
  expected.insert("stac/" + collection + "/collection.json");
  FUZZ_CHECK(FilesUnder(root) == expected);
  FUZZ_CHECK(dir.Entries() == 1);  // the catalogue's folder, and nothing beside it

  std::string id;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string stem = i + 1 == parts.size() ? parts[i].substr(0, parts[i].size() - 4) : parts[i];
    id += (i == 0 ? "" : "/") + (stem.empty() ? parts[i] : stem);
  }
  FUZZ_CHECK(item["id"] == AsJsonKeepsIt(id));
  const Json& properties = item["properties"];
  FUZZ_CHECK(title.empty() ? !properties.contains("title") : properties["title"] == AsJsonKeepsIt(title));
  const fs::path item_folder = fs::path(catalogue.ItemPath(parts)).parent_path();
  const std::string href = item["assets"]["data"]["href"];
  FUZZ_CHECK((item_folder / Decoded(href)).lexically_normal() == fs::path(geotiff).lexically_normal());
  FUZZ_CHECK(item["assets"].contains("thumbnail") == image.thumbnail);
  if (!item["geometry"].is_null()) {
    CheckPlaces(item["geometry"]["coordinates"], true);
    const Json& bbox = item["bbox"];
    FUZZ_CHECK(bbox.size() == 4);
    CheckPlaces(Json::array({bbox[0], bbox[1]}), true);
    CheckPlaces(Json::array({bbox[2], bbox[3]}), true);
  }
  const Json catalog = Json::parse(*ReadAll(root + "/catalog.json"));
  FUZZ_CHECK(catalog["links"].size() == 2);
  fs::remove_all(root, error);
  return 0;
}
