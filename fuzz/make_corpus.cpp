// Writes the fuzzer's starting corpus: small images of every image kind and every projection code with
// parameters that convert, and the hostile shapes the conversion must refuse cleanly (short headers, unknown
// kinds and codes, zero and negative sizes, a huge size over a few pixels, projection parameters that fail),
// and titles that the catalogue makes names of.
//
// The zones target's corpus is the zone files instead: the hostile ones of tests/support/zone_files.h and
// good ones, a GeoJSON and a shapefile of polygons with holes. The cube reader's is cubes: whole cubes of
// stored bytes and of physical values, one without the record of its images, and the hostile cubes of
// tests/support/hostile_cubes.h.
//
//   make_corpus FOLDER [STAGE]
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hostile_cubes.h"
#include "tests/support/hostile_images.h"
#include "tests/support/zone_files.h"

namespace {

using quorvel::testing::Projected;
using quorvel::testing::TestImage;

constexpr std::int16_t kRows = 6;
constexpr std::int16_t kCols = 8;

struct Entry {
  std::string name;
  TestImage image;
};

std::vector<Entry> Corpus() {
  std::vector<Entry> corpus;
  // Every kind, on the geographic grid; kind 200 brings its own calibration.
  for (int kind : {0, 1, 6, 10, 11, 12, 13, 14, 100, 101, 106, 110, 111, 112, 113, 114, 200}) {
    TestImage image = TestImage::Geographic(kRows, kCols, 45, 20, 0.5L);
    image.kind = static_cast<std::uint8_t>(kind);
    if (kind == 200) {
      image.slope = quorvel::testing::Six(0.01L);
      image.intercept = quorvel::testing::Six(-1.5L);
    }
    corpus.push_back({"kind-" + std::to_string(kind), image});
  }

  // Every projection code, with parameters whose corners all convert.
  corpus.push_back({"code-0", Projected(0, 0, 0, 1)});
  corpus.push_back({"code-1", Projected(1, 0, 0, 1)});
  corpus.push_back({"code-2-hammer", Projected(2, 10, 20, 0.05L)});
  corpus.push_back({"code-3-geographic", Projected(3, 45, 20, 0.5L)});
  TestImage lamcc = Projected(4, 40, -96, 100);
  lamcc.Real(7, 33).Real(8, 45);
  corpus.push_back({"code-4-lamcc", lamcc});
  corpus.push_back({"code-5-geostationary", Projected(5, 0, 0, 1)});
  corpus.push_back({"code-6-lamaz", Projected(6, 45, 10, 100000)});
  corpus.push_back({"code-7", Projected(7, 0, 0, 1)});
  TestImage albers = Projected(8, 23, -96, 100000);
  albers.Real(7, 29.5L).Real(8, 45.5L);
  corpus.push_back({"code-8-albers", albers});
  corpus.push_back({"code-9-goode", Projected(9, 0, 0, 100000)});

  // Titles that the catalogue makes names and texts of (fuzz_stac.cpp): folders, a way out of the folder, the
  // characters of URIs and of JSON, Latin-1, controls, none at all.
  const char* const titles[] = {"2024/dekad 01",
                                "../../outside",
                                "a//b",
                                "./.",
                                "quote\" back\\slash #?%41",
                                "caf\xE9 \xFF\x01\x1F",
                                "",
                                "/"};
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    TestImage image = TestImage::Geographic(kRows, kCols, 45, 20, 0.5L);
    image.title = titles[i];
    corpus.push_back({"title-" + std::to_string(i), image});
  }
  TestImage pacific = Projected(4, 30, 180, 500);  // across the antimeridian
  pacific.Real(7, 20).Real(8, 40);
  pacific.title = "pacific";
  corpus.push_back({"title-pacific", pacific});
  TestImage polar = Projected(6, 90, 0, 300000);  // about the north pole
  polar.title = "polar/north";
  corpus.push_back({"title-polar", polar});

  // Shapes and parameters that end the conversion early.
  for (const quorvel::testing::HostileImage& hostile : quorvel::testing::HostileImages()) {
    corpus.push_back({hostile.name, hostile.image});
  }
  return corpus;
}

// Dates files as `--dates FILE.csv` reads them: commas and LF, and a spreadsheet's CSV (a byte-order mark,
// semicolons, CR LF, quoted names, empty cells at the rows' ends).
std::vector<std::pair<std::string, std::string>> DatesFiles() {
  return {
      {"dates-commas.csv", "file,start,end\nin.img,2024-01-01,2024-01-10\na.img,2024-02-29\n"},
      {"dates-spreadsheet.csv",
       "\xEF\xBB\xBF"
       "File;Start;End\r\n\"in.img\";2024-01-01;\r\n\"a;\"\"b\"\".img\";2024-01-02;2024-01-05\r\n;;\r\n"},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_corpus FOLDER [STAGE]\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "make_corpus: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  try {
    if (argc == 3 && std::string(argv[2]) == "cube_reader") {
      quorvel::testing::WriteSmallCube(folder + "/small.nc");
      quorvel::testing::WriteSmallCube(folder + "/small-physical.nc", true);
      quorvel::testing::WriteCubeWithoutRecord(folder + "/without-record.nc");
      quorvel::testing::WriteHostileCubes(folder);
      return 0;
    }
    if (argc == 3 && std::string(argv[2]) == "zones") {
      using namespace quorvel::testing;
      const Corners outer = {{20.1, 40.1}, {20.9, 40.1}, {20.9, 40.9}, {20.1, 40.9}};
      const Corners hole = {{20.4, 40.4}, {20.4, 40.6}, {20.6, 40.6}, {20.6, 40.4}};
      const std::vector<TestZone> zones = {{"Holed", {{outer, hole}}},
                                           {"Two", {{hole}, {{{20, 40}, {21, 41}, {20.5, 41}}}}}};
      std::vector<std::pair<std::string, ZoneFiles>> files = {
          {"good-geojson",
           {{".geojson",
             [&] {
               const std::string text = GeoJsonOf(zones);
               return std::vector<std::uint8_t>(text.begin(), text.end());
             }()}}},
          {"good-shapefile", ShapefileOf(zones, kWgs84Prj)}};
      for (const HostileZones& hostile : HostileZoneFiles()) files.push_back({hostile.name, hostile.files});
      for (const auto& [name, zone_files] : files)
        WriteFileBytes(folder + "/" + name + ".zones", PackedZones(zone_files));
      return 0;
    }
    for (const Entry& entry : Corpus()) entry.image.WriteTo(folder + "/" + entry.name + ".img");
    // Dates files, which the cube's target also reads its input as (the other stages refuse them as images).
    for (const auto& [name, text] : DatesFiles()) quorvel::testing::WriteFileText(folder + "/" + name, text);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
