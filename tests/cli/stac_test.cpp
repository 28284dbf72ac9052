// convert --stac, the catalogue of the GeoTIFFs, read back as its users read it: validated against the
// published schemas of STAC 1.0.0 and its projection and raster extensions, each item's footprint placed back
// on its image's edges through its own coordinate system by pyproj, its period and its assets; a run that
// fails an image, a resumed run, an interrupted one and a run after a GeoTIFF is gone list exactly the
// complete images; hostile names and titles stay inside the folder and inside their JSON strings; and the
// options it needs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/quorvel_cli.h"
#include "cli/report.h"
#include "image/image_header.h"
#include "tests/support/hostile_images.h"
#include "tests/support/image_writer.h"
#include "tests/support/program_run.h"
#include "tests/support/readers.h"
#include "tests/support/temp_dir.h"

namespace quorvel {
namespace {

using testing::ReadFileText;
using testing::TempDir;
using testing::TestImage;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

testing::Reader StacChecker() {
  return {"pyproj (under /usr/bin/python3)",
          "/usr/bin/python3",
          {QUORVEL_STAC_CHECKER, "--check"},
          "Install Debian's python3-pyproj (tools/debian-packages-test)"};
}

testing::ProgramRun Program(const std::vector<std::string>& args) {
  return testing::RunProgram(QUORVEL_CLI_PATH, args);
}

// validate.py on `files` (--recursive: from the catalogue down its links).
testing::ProgramRun Validate(const std::vector<std::string>& files, bool recursive) {
  std::vector<std::string> args = {testing::StacValidatorPath()};
  if (recursive) args.push_back("--recursive");
  args.insert(args.end(), files.begin(), files.end());
  return testing::RunProgram("/usr/bin/python3", args);
}

Json ReadJson(const std::string& path) {
  return Json::parse(ReadFileText(path));
}

// The regular files under a folder, by their relative names, sorted.
Names FilesUnder(const std::string& folder) {
  Names names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The ids of the items the catalogue lists, down its links, and the GeoTIFFs under the folder, by their
// names without ".tif": the two must be the same.
struct Listed {
  Names ids, geotiffs;
};
Listed ListedAndThere(const std::string& out) {
  Listed l;
  const Json catalogue = ReadJson(out + "/catalog.json");
  for (const Json& link : catalogue["links"]) {
    if (link["rel"] != "child") continue;
    const fs::path collection_path = fs::path(out) / link["href"].get<std::string>();
    const Json collection = ReadJson(collection_path.string());
    for (const Json& item_link : collection["links"]) {
      if (item_link["rel"] != "item") continue;
      const Json item =
          ReadJson((collection_path.parent_path() / item_link["href"].get<std::string>()).string());
      l.ids.push_back(item["id"]);
    }
  }
  for (const std::string& name : FilesUnder(out)) {
    if (name.ends_with(".tif")) l.geotiffs.push_back(name.substr(0, name.size() - 4));
  }
  std::sort(l.ids.begin(), l.ids.end());
  return l;
}

TestImage ImageOf(std::uint8_t code, std::int16_t rows, std::int16_t cols,
                  std::initializer_list<long double> r) {
  TestImage image;
  image.projection_code = code;
  image.rows = rows;
  image.cols = cols;
  int i = 1;
  for (const long double value : r) image.Real(i++, value);
  return image;
}

// --stac needs the folder, the GeoTIFF and the dates; --dates is only for the catalogue. Each is a usage
// error of one line, before anything is written.
TEST(StacTest, TheCatalogueNeedsItsFolderTheGeoTiffAndTheDates) {
  TempDir dir;
  TestImage::Geographic(2, 3, 10, 20, 1).WriteTo(dir / "a.img");
  const std::string out = dir / "out", image = dir / "a.img";
  const std::string needs = "--stac needs --out-dir DIR, --format gtiff and --dates PATTERN|FILE.csv";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"no folder", {"--format", "gtiff", "--stac", "--dates", "a.img", image, dir / "a.tif"}, needs},
      {"the BIL", {"--out-dir", out, "--stac", "--dates", "a.img", image}, needs},
      {"the BIL named", {"--out-dir", out, "--format", "bil", "--stac", "--dates", "a.img", image}, needs},
      {"no dates", {"--out-dir", out, "--format", "gtiff", "--stac", image}, needs},
      {"dates without the catalogue",
       {"--out-dir", out, "--format", "gtiff", "--dates", "a.img", image},
       "--dates gives the periods of the catalogue: it needs --stac"},
      {"a pattern that cannot be read",
       {"--out-dir", out, "--format", "gtiff", "--stac", "--dates", "a{month}.img", image},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ostringstream out_text, err_text;
    EXPECT_EQ(RunCli(args, {out_text, err_text, false}), 2);
    const std::string err = err_text.str();
    if (!c.message.empty()) {
      EXPECT_EQ(err, "quorvel-cli: " + c.message + "\nTry 'quorvel-cli --help'\n");
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_EQ(out_text.str(), "");
    EXPECT_EQ(dir.Entries(), (Names{"a.img"}));
  }
}

// An archive of several grids, in folders, converted several at a time with pictures: the catalogue
// validates, and every item places its image where its GeoTIFF does: its footprint on the image's edges
// through its coordinate system (pyproj), cut at the antimeridian, closed over the pole, the rectangle of the
// places on the earth for a view of the whole disc; its period; its assets where the files are; its band
// as the formula line says.
TEST(StacTest, AnArchiveOfSeveralGridsValidatesAndPlacesEachImage) {
  if (testing::ReaderMissing(testing::StacValidator()) || testing::ReaderMissing(StacChecker())) return;
  TempDir dir;
  for (const char* folder : {"2024", "lcc", "polar", "pacific", "disc"})
    fs::create_directories(dir / "in/" + folder);
  for (int dekad = 1; dekad <= 3; ++dekad) {
    TestImage image = TestImage::Geographic(30, 40, 5, 30, 0.05L);
    image.title = "NDVI dekad " + std::to_string(dekad);
    image.WriteTo(dir / "in/2024/ndvi_202402" + std::to_string(dekad) + ".img");
  }
  // Africa in 50 km pixels; 2000 km about the north pole; the Pacific across the antimeridian; a whole disc.
  TestImage lcc_image = ImageOf(4, 81, 101, {0, 20, 50, 40, 50, 50, -19, 21});
  lcc_image.kind = 0;  // a kind that names no unit
  lcc_image.WriteTo(dir / "in/lcc/ndvi_2024021.img");
  ImageOf(6, 41, 41, {90, 0, 20, 20, 50000, 50000}).WriteTo(dir / "in/polar/ndvi_2024021.img");
  ImageOf(4, 61, 81, {30, 180, 40, 30, 50, 50, 20, 40}).WriteTo(dir / "in/pacific/ndvi_2024021.img");
  ImageOf(5, 101, 101, {0, 0, 50, 50, 0.17L, 0.17L}).WriteTo(dir / "in/disc/ndvi_2024021.img");
  const std::string out = dir / "out";
  const testing::ProgramRun run =
      Program({"convert", "--out-dir", out, "--format", "gtiff", "--recursive", "--preview", "--jobs", "3",
               "--stac", "--dates", "ndvi_{yyyy}{mm}{dekad}.img", dir / "in"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("quorvel-cli: " + out + "/catalog.json: 7 images in 5 collections\n"),
            std::string::npos)
      << run.err;

  const testing::ProgramRun validated = Validate({out + "/catalog.json"}, true);
  EXPECT_EQ(validated.status, 0) << validated.out;
  EXPECT_EQ(validated.out, "13 passed, 0 failed\n");  // the catalogue, 5 collections, 7 items

  const testing::ProgramRun checked =
      testing::RunProgram("/usr/bin/python3", {QUORVEL_STAC_CHECKER, out + "/catalog.json"});
  ASSERT_EQ(checked.status, 0) << checked.err;
  const Json checked_items = Json::parse(checked.out)["items"];
  std::map<std::string, Json> by_id;
  for (const Json& item : checked_items) by_id[item["id"].get<std::string>()] = item;
  ASSERT_EQ(by_id.size(), 7u);
  const std::map<std::string, std::string> geometry_types = {
      {"2024/ndvi_2024021", "Polygon"},         {"2024/ndvi_2024022", "Polygon"},
      {"2024/ndvi_2024023", "Polygon"},         {"lcc/ndvi_2024021", "Polygon"},
      {"pacific/ndvi_2024021", "MultiPolygon"}, {"polar/ndvi_2024021", "Polygon"},
      {"disc/ndvi_2024021", "Polygon"},
  };
  for (const auto& [id, type] : geometry_types) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(by_id.count(id));
    const Json& checked_item = by_id[id];
    EXPECT_EQ(checked_item["geometry_type"], type);
    EXPECT_EQ(checked_item["bbox_holds_every_place"], true);
    if (id != "disc/ndvi_2024021") {  // the disc's rectangle is of the places on the earth, not of its edges
      EXPECT_LT(checked_item["farthest_from_an_edge_px"].get<double>(), 1e-4);
    }
    if (checked_item.contains("wkt2_is_projjson")) {
      EXPECT_EQ(checked_item["wkt2_is_projjson"], true);
    }
    const std::string stem = out + "/" + id;
    EXPECT_EQ(checked_item["assets"]["data"], stem + ".tif");
    EXPECT_EQ(checked_item["assets"]["thumbnail"], stem + ".png");
    EXPECT_TRUE(fs::is_regular_file(stem + ".tif") && fs::is_regular_file(stem + ".png"));
  }
  EXPECT_EQ(by_id["2024/ndvi_2024021"]["places"].size(), 5u);   // a grid's straight edges: its corners
  EXPECT_GT(by_id["lcc/ndvi_2024021"]["places"].size(), 100u);  // a cone's curved ones, densified
  EXPECT_EQ(by_id["disc/ndvi_2024021"]["places"].size(), 5u);

  const Json item = ReadJson(out + "/stac/items/2024/ndvi_2024023.json");
  const Json& p = item["properties"];
  EXPECT_EQ(p["title"], "NDVI dekad 3");
  EXPECT_EQ(p["datetime"], "2024-02-21T00:00:00Z");  // the last dekad of a leap February
  EXPECT_EQ(p["start_datetime"], "2024-02-21T00:00:00Z");
  EXPECT_EQ(p["end_datetime"], "2024-02-29T23:59:59Z");
  EXPECT_EQ(p["proj:epsg"], 4326);
  EXPECT_FALSE(p.contains("proj:wkt2"));
  EXPECT_EQ(p["proj:shape"], Json::array({30, 40}));
  EXPECT_EQ(item["bbox"], Json::array({29.975, 3.525, 31.975, 5.025}));
  // The band as the formula line of the same image gives the calibration: kind 1's.
  const Json& band = item["assets"]["data"]["raster:bands"][0];
  EXPECT_EQ(band["data_type"], "uint8");
  EXPECT_EQ(band["scale"], 0.00390625);
  EXPECT_EQ(band["offset"], -0.3203125);
  EXPECT_EQ(band["unit"], "1");  // an index's, as the cube of its kind names it
  EXPECT_NE(run.out.find(dir / "in/2024/ndvi_2024023.img: ([ndvi_2024023.tif] * 0.00390625) + -0.3203125\n"),
            std::string::npos)
      << run.out;

  const Json lcc = ReadJson(out + "/stac/items/lcc/ndvi_2024021.json");
  EXPECT_TRUE(lcc["properties"]["proj:epsg"].is_null());
  EXPECT_FALSE(lcc["assets"]["data"]["raster:bands"][0].contains("unit"));
  EXPECT_TRUE(lcc["properties"]["proj:wkt2"].get<std::string>().starts_with("PROJCRS["));
  EXPECT_EQ(lcc["properties"]["proj:transform"],
            Json::array({50000.0, 0.0, -2525000.0, 0.0, -50000.0, 2025000.0}));
  const Json pacific = ReadJson(out + "/stac/items/pacific/ndvi_2024021.json");
  EXPECT_GT(pacific["bbox"][0].get<double>(), pacific["bbox"][2].get<double>()) << pacific["bbox"].dump();
  const Json polar = ReadJson(out + "/stac/items/polar/ndvi_2024021.json");
  EXPECT_EQ(polar["bbox"][3], 90.0);
  EXPECT_EQ(polar["bbox"][0], -180.0);

  // The geographic grid's collection: its three dekads in time order, the extent of February.
  const Json collection =
      ReadJson(out + "/stac/" + item["collection"].get<std::string>() + "/collection.json");
  EXPECT_EQ(collection["extent"]["temporal"]["interval"],
            Json::parse(R"([["2024-02-01T00:00:00Z", "2024-02-29T23:59:59Z"]])"));
  EXPECT_EQ(collection["extent"]["spatial"]["bbox"][0], item["bbox"]);
  Names item_links;
  for (const Json& link : collection["links"]) {
    if (link["rel"] == "item") item_links.push_back(link["href"]);
  }
  EXPECT_EQ(item_links, (Names{"../items/2024/ndvi_2024021.json", "../items/2024/ndvi_2024022.json",
                               "../items/2024/ndvi_2024023.json"}));
}

// The catalogue lists exactly the images whose GeoTIFF is complete: not one that failed; after a GeoTIFF is
// gone, not it (its item is removed, and said so); a resumed run lists the skipped images with the converted
// ones; an image now of another grid moves to that grid's collection, and a collection left without images
// goes.
TEST(StacTest, TheCatalogueListsExactlyTheCompleteImages) {
  TempDir dir;
  fs::create_directories(dir / "in");
  for (const char* name : {"a", "b", "c"})
    TestImage::Geographic(3, 4, 45, 20, 0.5L).WriteTo(dir / "in/" + name + "_20240101.img");
  testing::Hostile("short-pixel-block").WriteTo(dir / "in/d_20240101.img");
  const std::string out = dir / "out";
  const auto convert = [&](std::vector<std::string> images, bool skip_existing) {
    std::vector<std::string> args = {"convert", "--out-dir", out,       "--format",
                                     "gtiff",   "--stac",    "--dates", "*_{yyyy}{mm}{dd}.img"};
    if (skip_existing) args.push_back("--skip-existing");
    for (const std::string& image : images) args.push_back(dir / "in/" + image + "_20240101.img");
    return Program(args);
  };

  const testing::ProgramRun first = convert({"a", "b", "c", "d"}, false);
  EXPECT_EQ(first.status, 1) << first.err;
  Listed listed = ListedAndThere(out);
  EXPECT_EQ(listed.ids, (Names{"a_20240101", "b_20240101", "c_20240101"}));
  EXPECT_EQ(listed.ids, listed.geotiffs);

  fs::remove(out + "/b_20240101.tif");
  const testing::ProgramRun without_b = convert({"a", "c"}, true);
  EXPECT_EQ(without_b.status, 0) << without_b.err;
  EXPECT_NE(without_b.err.find("quorvel-cli: " + out + "/stac/items/b_20240101.json: its GeoTIFF " + out +
                               "/b_20240101.tif is gone; the item is removed\n"),
            std::string::npos)
      << without_b.err;
  listed = ListedAndThere(out);
  EXPECT_EQ(listed.ids, (Names{"a_20240101", "c_20240101"}));
  EXPECT_FALSE(fs::exists(out + "/stac/items/b_20240101.json"));

  const testing::ProgramRun resumed = convert({"a", "b", "c"}, true);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_TRUE(resumed.err.ends_with("1 converted, 0 failed, 2 skipped\n")) << resumed.err;
  listed = ListedAndThere(out);
  EXPECT_EQ(listed.ids, (Names{"a_20240101", "b_20240101", "c_20240101"}));
  EXPECT_EQ(listed.ids, listed.geotiffs);

  // c on another grid: two collections; then a and b on it too: the first grid's collection is gone.
  const std::string first_collection = ReadJson(out + "/stac/items/a_20240101.json")["collection"];
  for (const char* name : {"c", "a", "b"}) {
    TestImage::Geographic(3, 4, 45, 21, 0.5L).WriteTo(dir / "in/" + std::string(name) + "_20240101.img");
    EXPECT_EQ(convert({"a", "b", "c"}, true).status, 0);
    const Json catalogue = ReadJson(out + "/catalog.json");
    const std::size_t children = std::count_if(catalogue["links"].begin(), catalogue["links"].end(),
                                               [](const Json& l) { return l["rel"] == "child"; });
    EXPECT_EQ(children, std::string(name) == "b" ? 1u : 2u) << name;
  }
  EXPECT_FALSE(fs::exists(out + "/stac/" + first_collection));
  EXPECT_EQ(ListedAndThere(out).ids, (Names{"a_20240101", "b_20240101", "c_20240101"}));
}

// An image whose period cannot be had is not converted, and the others are catalogued.
TEST(StacTest, AnImageWithoutAPeriodIsNotConverted) {
  TempDir dir;
  TestImage::Geographic(3, 4, 45, 20, 0.5L).WriteTo(dir / "ndvi_20240105.img");
  TestImage::Geographic(3, 4, 45, 20, 0.5L).WriteTo(dir / "ndvi_20241305.img");
  TestImage::Geographic(3, 4, 45, 20, 0.5L).WriteTo(dir / "notes.img");
  const std::string out = dir / "out";
  const testing::ProgramRun run = Program({"convert", "--out-dir", out, "--format", "gtiff", "--stac",
                                           "--dates", "ndvi_{yyyy}{mm}{dd}.img", dir / "ndvi_20240105.img",
                                           dir / "ndvi_20241305.img", dir / "notes.img"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(dir / "ndvi_20241305.img: month 13 is out of range, 01 to 12; not converted: the "
                               "catalogue needs each image's period\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(dir / "notes.img: the file name does not match"), std::string::npos) << run.err;
  const std::string collection = ReadJson(out + "/stac/items/ndvi_20240105.json")["collection"];
  EXPECT_EQ(FilesUnder(out), (Names{"catalog.json", "ndvi_20240105.tif", "stac/items/ndvi_20240105.json",
                                    "stac/" + collection + "/collection.json"}));
}

// Names and titles are outside input: a name with URI's own characters, quotes, backslashes, bytes that are
// not UTF-8, a title with quotes, controls and Latin-1. Every file the run writes lies in the output folder;
// every JSON file reads back; the title is the text the report gives; each asset's href, decoded as a URI,
// is the GeoTIFF's path; each item is valid STAC.
TEST(StacTest, HostileNamesAndTitlesStayInsideTheFolderAndTheirStrings) {
  TempDir dir;
  fs::create_directories(dir / "in/sub dir#1");
  const Names names = {"a b#c?d%41e_20240101.img",     "quote\"back\\slash_20240102.img",
                       "\xC3\xBC-umlaut_20240103.img", "\xFF\xFE-not-utf8_20240104.img",
                       "-dash_20240105.img",           "..img_20240106.img"};
  const std::vector<std::string> titles = {"\"quoted\" title", "back\\slash",       "tab\there",
                                           "caf\xE9 \x01\x1F", "</script><script>", "line\nfeed"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    TestImage image = TestImage::Geographic(3, 4, 45, 20, 0.5L);
    image.title = titles[i];
    image.WriteTo(dir / "in/sub dir#1/" + names[i]);
  }
  const std::string out = dir / "out";
  const testing::ProgramRun run =
      Program({"convert", "--out-dir", out, "--format", "gtiff", "--recursive", "--preview", "--stac",
               "--dates", "*_{yyyy}{mm}{dd}.img", dir / "in"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.Entries(), (Names{"in", "out"}));

  std::vector<std::string> json_files;
  std::map<std::string, Json> items;  // by the item's path
  for (const std::string& name : FilesUnder(out)) {
    if (!name.ends_with(".json")) continue;
    json_files.push_back(out + "/" + name);
    Json parsed;
    ASSERT_NO_THROW(parsed = ReadJson(out + "/" + name)) << name;
    if (parsed["type"] == "Feature") items[out + "/" + name] = parsed;
  }
  ASSERT_EQ(items.size(), names.size());
  const auto decoded = [](const std::string& href) {
    std::string text;
    for (std::size_t i = 0; i < href.size(); ++i) {
      if (href[i] == '%' && i + 2 < href.size()) {
        text += static_cast<char>(std::stoi(href.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        text += href[i];
      }
    }
    return text;
  };
  std::set<std::string> geotiffs, titles_found;
  for (const auto& [path, item] : items) {
    SCOPED_TRACE(path);
    for (const char* asset : {"data", "thumbnail"}) {
      const std::string href = item["assets"][asset]["href"];
      EXPECT_EQ(href.find_first_of(" #?\"\\"), std::string::npos) << href;
      const fs::path target = (fs::path(path).parent_path() / decoded(href)).lexically_normal();
      EXPECT_TRUE(fs::is_regular_file(target)) << href;
      EXPECT_TRUE(target.string().starts_with(out + "/")) << target;
      if (std::string(asset) == "data") geotiffs.insert(target.string());
    }
    titles_found.insert(item["properties"]["title"].get<std::string>());
  }
  std::set<std::string> expected_geotiffs, expected_titles;
  for (std::size_t i = 0; i < names.size(); ++i) {
    expected_geotiffs.insert(out + "/sub dir#1/" + names[i].substr(0, names[i].size() - 4) + ".tif");
    std::array<char, kTitleSize> title{};
    std::copy(titles[i].begin(), titles[i].end(), title.begin());
    expected_titles.insert(TitleText(title));
  }
  EXPECT_EQ(geotiffs, expected_geotiffs);
  EXPECT_EQ(titles_found, expected_titles);
  if (testing::ReaderMissing(testing::StacValidator())) return;
  const testing::ProgramRun validated = Validate(json_files, false);
  EXPECT_EQ(validated.status, 0) << validated.out;
}

// The program interrupted while it converts (one signal: the image under way finishes, no other starts):
// the catalogue it writes lists exactly the images it completed, and the resumed run all of them.
TEST(StacTest, AnInterruptedRunListsTheImagesItCompleted) {
  TempDir dir;
  const std::string out = dir / "out";
  std::vector<std::string> args = {"convert",  "--jobs", "1",      "--out-dir", out,
                                   "--format", "gtiff",  "--stac", "--dates",   "*_{yyyy}{mm}{dd}.img"};
  for (const char* name : {"a_20240101.img", "b_20240102.img", "c_20240103.img"}) {
    TestImage image = TestImage::Geographic(8192, 4096, 60, 0, 0.001L);
    image.pixels = std::vector<std::uint8_t>{};
    image.WriteTo(dir / name);
    fs::resize_file(dir / name, 512 + std::uintmax_t{8192} * 4096);
    args.push_back(dir / name);
  }
  fs::create_directories(out);
  const int notify = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(notify, 0);
  ASSERT_GE(::inotify_add_watch(notify, out.c_str(), IN_CREATE), 0);
  bool sent = false;
  const testing::ProgramRun run = testing::RunProgram(QUORVEL_CLI_PATH, args, {}, [&](int pid) {
    alignas(inotify_event) char events[4096];
    while (!sent) {
      const ssize_t n = ::read(notify, events, sizeof events);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n && !sent;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        const std::string name = event->len > 0 ? event->name : "";
        if (name.starts_with(".") && name.ends_with(".part")) {
          ::kill(pid, SIGINT);
          sent = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  });
  ::close(notify);
  ASSERT_TRUE(sent);
  EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
  Listed listed = ListedAndThere(out);
  EXPECT_EQ(listed.ids, listed.geotiffs);
  EXPECT_FALSE(listed.ids.empty());
  EXPECT_LT(listed.ids.size(), 3u);

  args.push_back("--skip-existing");
  const testing::ProgramRun resumed = testing::RunProgram(QUORVEL_CLI_PATH, args);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  listed = ListedAndThere(out);
  EXPECT_EQ(listed.ids, (Names{"a_20240101", "b_20240102", "c_20240103"}));
  EXPECT_EQ(listed.ids, listed.geotiffs);
}

}  // namespace
}  // namespace quorvel
