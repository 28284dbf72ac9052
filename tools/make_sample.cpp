// Writes the bundled sample: a vegetation-index image of kind 1 (NDVI = byte / 256 - 82 / 256) on a
// geographic grid of 0.05 degree cells over part of East Africa, 240 rows by 320 columns, with a lake of
// missing bytes (0 and 1, outside kind 1's valid range) in the middle.
//
//   make_sample OUTPUT
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/image_header.h"
#include "image/six_byte_real.h"

namespace {

using quorvel::FromExtended;
using quorvel::kHeaderSize;
namespace at = quorvel::header_offset;

void PutReal(std::vector<std::uint8_t>& bytes, std::size_t offset, long double value) {
  const quorvel::SixByteReal real = FromExtended(value);
  std::memcpy(bytes.data() + offset, real.bytes.data(), 6);
}

void PutInt16(std::vector<std::uint8_t>& bytes, std::size_t offset, int value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT\n");
    return 2;
  }
  constexpr int kRows = 240, kCols = 320;
  std::vector<std::uint8_t> bytes(kHeaderSize, 0);
  bytes[at::kImageKind] = 1;
  bytes[at::kProjectionCode] = 3;
  PutInt16(bytes, at::kRows, kRows);
  PutInt16(bytes, at::kCols, kCols);
  const char title[] = "Quorvel sample: NDVI, geographic grid";
  std::memcpy(bytes.data() + at::kTitle, title, sizeof title - 1);
  const long double r[8] = {5.0L, 30.0L, 0.0L, 0.0L, 0.05L, 0.05L, 0.0L, 0.0L};  // R1 .. R8
  for (int i = 0; i < 8; ++i) PutReal(bytes, at::kR1 + 6 * static_cast<std::size_t>(i), r[i]);

  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      const double y = row / static_cast<double>(kRows), x = col / static_cast<double>(kCols);
      // Greener towards the south-west, with a gentle ripple of fields.
      double ndvi = 0.15 + 0.55 * (0.6 * y + 0.4 * (1 - x)) + 0.05 * std::sin(40 * x) * std::cos(30 * y);
      const double lake = std::hypot((x - 0.55) / 0.12, (y - 0.45) / 0.09);
      int value = static_cast<int>(std::lround((ndvi + 0.3203125) * 256));
      if (value > 255) value = 255;
      if (lake < 1.0) value = (row + col) % 2;  // open water: bytes 0 and 1, missing data for kind 1
      bytes.push_back(static_cast<std::uint8_t>(value));
    }
  }

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
