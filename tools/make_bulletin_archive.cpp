// Writes the small synthetic archive of the README's dekadal bulletin (tools/make-bulletin-picture): eight
// years of dekads, 2017 to 2024, of a vegetation index of kind 1 on a geographic grid of 0.05 degree cells
// over part of East Africa, 100 rows by 140 columns, named ndvi_YYYYDD.img (DD the dekad of the year, 01 to
// 36). Greener to the south-west, with a season that peaks in May; a lake of missing bytes; each year a
// little wetter or drier; and in the last two months of 2024 a drought in the north-east and good rains in
// the south-west, so that the last dekad's anomaly shows both.
//
//   make_bulletin_archive FOLDER
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/support/image_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bulletin_archive FOLDER\n");
    return 2;
  }
  constexpr int kRows = 100, kCols = 140;
  constexpr double kPi = 3.14159265358979323846;
  quorvel::testing::TestImage image =
      quorvel::testing::TestImage::Geographic(kRows, kCols, 5.0L, 30.0L, 0.05L);
  image.kind = 1;
  image.Real(7, 0.0L).Real(8, 0.0L);
  try {
    for (int year = 2017; year <= 2024; ++year) {
      // The year's rains, from -1 (dry) to 1 (wet), the same for every pixel.
      const double rains = std::sin(year * 2.3);
      for (int dekad = 1; dekad <= 36; ++dekad) {
        const double season = std::cos(2 * kPi * (dekad - 14) / 36.0);
        const bool drought = year == 2024 && dekad >= 31;
        std::vector<std::uint8_t> pixels;
        pixels.reserve(kRows * kCols);
        for (int row = 0; row < kRows; ++row) {
          for (int col = 0; col < kCols; ++col) {
            const double y = row / static_cast<double>(kRows), x = col / static_cast<double>(kCols);
            double ndvi = 0.15 + 0.4 * (0.6 * y + 0.4 * (1 - x)) + 0.12 * season + 0.03 * rains +
                          0.02 * std::sin(31 * x + year) * std::cos(23 * y - dekad);
            if (drought) {
              const double d = std::hypot((x - 0.75) / 0.22, (y - 0.3) / 0.2);
              const double w = std::hypot((x - 0.15) / 0.25, (y - 0.8) / 0.25);
              ndvi += (dekad - 30) / 6.0 * (0.1 * std::exp(-w * w) - 0.18 * std::exp(-d * d));
            }
            int value = static_cast<int>(std::lround((ndvi + 0.3203125) * 256));
            value = value < 2 ? 2 : value > 255 ? 255 : value;
            if (std::hypot((x - 0.3) / 0.08, (y - 0.55) / 0.07) < 1.0) value = 0;  // the lake: missing
            pixels.push_back(static_cast<std::uint8_t>(value));
          }
        }
        image.pixels = std::move(pixels);
        char name[64];
        std::snprintf(name, sizeof name, "/ndvi_%d%02d.img", year, dekad);
        image.title = "Synthetic NDVI, " + std::to_string(year) + " dekad " + std::to_string(dekad);
        image.WriteTo(argv[1] + std::string(name));
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_bulletin_archive: %s\n", e.what());
    return 1;
  }
  return 0;
}
