// Reads PNG files back for tests, with a decoder of its own (not the one that wrote them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::testing {

struct Rgba {
  std::uint8_t red, green, blue, alpha;
};

struct PngPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // row by row, straight alpha
  const Rgba& At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// The picture in `path` as 8-bit RGBA; a file that is not a PNG fails the running test and gives an empty
// picture.
PngPicture ReadPng(const std::string& path);

}  // namespace quorvel::testing
