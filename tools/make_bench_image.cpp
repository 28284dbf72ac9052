// Writes a large geographic-grid image of kind 1 for the benchmark: ROWS x COLS pixels whose bytes run
// through every value, so about one in 128 is out of kind 1's valid range.
//
//   make_bench_image ROWS COLS OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/image_writer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_bench_image ROWS COLS OUTPUT\n");
    return 2;
  }
  const long rows = std::strtol(argv[1], nullptr, 10), cols = std::strtol(argv[2], nullptr, 10);
  if (rows < 1 || rows > 32767 || cols < 1 || cols > 32767) {
    std::fprintf(stderr, "make_bench_image: ROWS and COLS run from 1 to 32767\n");
    return 2;
  }
  auto image = quorvel::testing::TestImage::Geographic(
      static_cast<std::int16_t>(rows), static_cast<std::int16_t>(cols), 60.0L, -20.0L, 0.001L);
  image.title = "Quorvel benchmark";
  const std::vector<std::uint8_t> header = image.HeaderBytes();

  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(cols));
  for (long y = 0; y < rows && ok; ++y) {
    for (long x = 0; x < cols; ++x)
      row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 3 + y * 5);
    ok = std::fwrite(row.data(), 1, row.size(), out) == row.size();
  }
  if (std::fclose(out) != 0 || !ok) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
