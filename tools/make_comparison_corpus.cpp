// Writes the corpus on which the Linux and the Windows programs are compared (tools/compare-windows): one
// image for every projection code, with the header values of the projection tests and a kind that has a
// calibration, so that every output form (legacy and standard BIL, physical values, GeoTIFF, pictures) has
// something to write. Small images: the comparison is of the bytes, not of the speed. In FOLDER/series, three
// geographic images of one grid, the dekads of February 2024 (named for the pattern
// geo{yyyy}{mm}{dekad}.img), which `stack` makes into a cube and `series` reads back; in FOLDER/series-lcc
// the same dekads on a Lambert conformal conic grid (lcc{yyyy}{mm}{dekad}.img). In FOLDER/zones, zones over
// both grids for `zonal` (zones.geojson, zones-lcc.geojson, and zones.shp with its .shx, .dbf and .prj) and
// points for `series --points` (points.csv).
//
//   make_comparison_corpus FOLDER
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/image_writer.h"
#include "tests/support/zone_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_comparison_corpus FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const struct {
    const char* name;
    int code;
    std::int16_t rows, cols;
    long double r[8];  // R1 to R8
  } images[] = {
      {"hammer", 2, 61, 121, {0, 0, 60, 30, 0.01L, 0.01L, 0, 0}},
      {"geographic", 3, 60, 80, {5, 30, 0, 0, 0.05L, 0.05L, 0, 0}},
      {"lambert-conformal", 4, 101, 101, {23, -96, 50, 50, 10, 10, 33, 45}},
      {"geostationary", 5, 101, 101, {0, 0, 50, 50, 0.17L, 0.17L, 0, 0}},
      {"lambert-azimuthal", 6, 101, 101, {45, 10, 50, 50, 10000, 10000, 0, 0}},
      {"albers", 8, 101, 101, {23, -96, 50, 50, 10000, 10000, 29.5L, 45.5L}},
      {"goode", 9, 61, 121, {0, 0, 60, 30, 80000, 80000, 0, 0}},
  };
  try {
    for (const auto& entry : images) {
      quorvel::testing::TestImage image;
      image.kind = 1;  // a calibrated kind: NDVI
      image.projection_code = static_cast<std::uint8_t>(entry.code);
      image.rows = entry.rows;
      image.cols = entry.cols;
      image.title = std::string("comparison corpus: ") + entry.name;
      for (int i = 0; i < 8; ++i) image.Real(i + 1, entry.r[i]);
      std::vector<std::uint8_t> pixels;
      for (int row = 0; row < entry.rows; ++row) {
        for (int col = 0; col < entry.cols; ++col)
          pixels.push_back(static_cast<std::uint8_t>((row * 7 + col * 3) % 256));
      }
      image.pixels = std::move(pixels);
      image.WriteTo(folder + "/" + entry.name + ".img");
    }
    std::filesystem::create_directories(folder + "/series");
    for (int dekad = 1; dekad <= 3; ++dekad) {
      quorvel::testing::TestImage image = quorvel::testing::TestImage::Geographic(40, 50, 5, 30, 0.05L);
      image.kind = 1;
      image.title = "comparison corpus: series, dekad " + std::to_string(dekad);
      std::vector<std::uint8_t> pixels;
      for (int row = 0; row < image.rows; ++row) {
        for (int col = 0; col < image.cols; ++col)
          pixels.push_back(static_cast<std::uint8_t>((row * 5 + col * 11 + dekad * 37) % 256));
      }
      image.pixels = std::move(pixels);
      image.WriteTo(folder + "/series/geo20240" + std::to_string(20 + dekad) + ".img");
    }
    std::filesystem::create_directories(folder + "/series-lcc");
    for (int dekad = 1; dekad <= 3; ++dekad) {
      quorvel::testing::TestImage image;
      image.kind = 1;
      image.projection_code = 4;
      image.rows = image.cols = 41;
      image.title = "comparison corpus: Lambert series, dekad " + std::to_string(dekad);
      const long double r[8] = {23, -96, 20, 20, 10, 10, 33, 45};
      for (int i = 0; i < 8; ++i) image.Real(i + 1, r[i]);
      std::vector<std::uint8_t> pixels;
      for (int row = 0; row < image.rows; ++row) {
        for (int col = 0; col < image.cols; ++col)
          pixels.push_back(static_cast<std::uint8_t>((row * 13 + col * 3 + dekad * 29) % 256));
      }
      image.pixels = std::move(pixels);
      image.WriteTo(folder + "/series-lcc/lcc20240" + std::to_string(20 + dekad) + ".img");
    }

    // Zones over the geographic series' grid (longitudes 30 to 32.45, latitudes 5 down to 3.05) and over the
    // Lambert series' (about 96 W, 23 N, 10 km pixels).
    using quorvel::testing::Corners;
    std::filesystem::create_directories(folder + "/zones");
    const Corners outer = {{30.21, 3.31}, {31.33, 3.29}, {31.37, 4.61}, {30.19, 4.63}};
    const Corners hole = {{30.52, 3.71}, {30.53, 4.12}, {30.91, 4.13}, {30.93, 3.72}};
    const Corners triangle = {{31.61, 3.41}, {32.33, 3.47}, {31.97, 4.21}};
    const Corners far = {{50, 50}, {51, 50}, {51, 51}};
    const std::vector<quorvel::testing::TestZone> zones = {
        {"Holed", {{outer, hole}}}, {"=Two parts", {{triangle}, {hole}}}, {"Far away", {{far}}}};
    quorvel::testing::WriteFileText(folder + "/zones/zones.geojson", quorvel::testing::GeoJsonOf(zones));
    for (const auto& [extension, bytes] : quorvel::testing::ShapefileOf(zones, quorvel::testing::kWgs84Prj))
      quorvel::testing::WriteFileBytes(folder + "/zones/zones" + extension, bytes);
    const Corners lcc_west = {{-97.61, 21.53}, {-96.02, 21.51}, {-95.97, 24.49}, {-97.59, 24.47}};
    const Corners lcc_east = {{-96.02, 21.51}, {-94.43, 21.57}, {-94.41, 24.43}, {-95.97, 24.49}};
    quorvel::testing::WriteFileText(
        folder + "/zones/zones-lcc.geojson",
        quorvel::testing::GeoJsonOf({{"West", {{lcc_west}}}, {"East", {{lcc_east}}}}));
    quorvel::testing::WriteFileText(folder + "/zones/points.csv",
                                    "name;lon;lat\r\n\"Market, north\";30,52;4,71\r\n=Station;31.8;3.5\r\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_comparison_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
