// Writes image files: every header field at its offset, reals in six bytes, pixels, and files cut short on
// purpose. The tests, the fuzzer's corpus, the bundled sample and the benchmark's images are all written
// here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_header.h"

namespace quorvel::testing {

struct TestImage {
  std::uint8_t kind = 1;
  std::uint8_t projection_code = 3;
  std::int16_t rows = 2;
  std::int16_t cols = 3;
  std::string title = "test image";
  // R1 to R8, as extended values stored through FromExtended unless set raw.
  SixByteReal r[8] = {};
  std::uint8_t lowest_valid = 0;
  std::uint8_t highest_valid = 0;
  std::uint8_t missing_value = 0;
  SixByteReal slope{};
  SixByteReal intercept{};
  std::uint8_t decimals = 0;
  // Pixel bytes after the header; when empty, rows * cols bytes of (index mod 256) are written.
  std::optional<std::vector<std::uint8_t>> pixels;
  // When set, the file is cut to this many bytes in all.
  std::optional<std::size_t> file_size;

  // A geographic-grid image (code 3) whose top-left pixel centre is at (lat, lon) with square cells.
  static TestImage Geographic(std::int16_t rows, std::int16_t cols, long double north, long double west,
                              long double cell);

  TestImage& Real(int index, long double value);  // sets R<index>, index 1 to 8

  // The 512 header bytes alone, for a writer that streams the pixels itself.
  std::vector<std::uint8_t> HeaderBytes() const;
  // The whole file: header, pixels, cut to `file_size` when set.
  std::vector<std::uint8_t> Bytes() const;
  void WriteTo(const std::string& path) const;
};

SixByteReal Six(long double value);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

}  // namespace quorvel::testing
