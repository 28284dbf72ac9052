// The image file: a 512-byte header followed by one unsigned byte per pixel, row by row from the top, columns
// left to right, no padding. The pixel in row r, column c lies at offset 512 + Cols * r + c.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/six_byte_real.h"

namespace quorvel {

constexpr std::size_t kHeaderSize = 512;

// Offsets of the header fields in the file; 16-bit integers are little-endian.
namespace header_offset {
constexpr std::size_t kImageKind = 22;
constexpr std::size_t kProjectionCode = 23;
constexpr std::size_t kRows = 30;
constexpr std::size_t kCols = 32;
constexpr std::size_t kTitle = 38;
constexpr std::size_t kR1 = 120;  // R1 to R8 follow each other in steps of six bytes
constexpr std::size_t kLowestValid = 168;
constexpr std::size_t kHighestValid = 169;
constexpr std::size_t kMissingValue = 170;
constexpr std::size_t kSlope = 171;
constexpr std::size_t kIntercept = 177;
constexpr std::size_t kDecimals = 183;
}  // namespace header_offset

constexpr std::size_t kTitleSize = 80;

// A loaded header. The reals stay in their six bytes so that every use goes through ToExtended.
struct ImageHeader {
  std::uint8_t ImageKind = 0;
  std::uint8_t ProjectionCode = 0;
  std::int16_t Rows = 0;
  std::int16_t Cols = 0;
  std::array<char, kTitleSize> Title{};
  // R1 reference latitude, R2 reference longitude (degrees); R3, R4 column and row of the plane origin
  // (pixels); R5, R6 plane units per column and per row; R7, R8 standard parallels (degrees).
  SixByteReal R1, R2, R3, R4, R5, R6, R7, R8;
  std::uint8_t LowestValid = 0;
  std::uint8_t HighestValid = 0;
  std::uint8_t MissingValue = 0;
  SixByteReal Slope;  // physical value = Slope * pixel + Intercept
  SixByteReal Intercept;
  std::uint8_t Decimals = 0;
};

// The 17 image kinds in the system's numbering (1 to 17, not sorted); -1 outside it.
int ImageKindAt(int n) noexcept;
// The 9 projection codes: 0 for n = 1, n for n = 2 to 9; -1 outside.
int ProjectionCodeAt(int n) noexcept;
bool IsImageKind(int value) noexcept;
bool IsProjectionCode(int value) noexcept;

struct HeaderLoad {
  ImageHeader header;
  bool valid = false;
  // How many of the header's bytes the file gave: kHeaderSize, or fewer when it ended sooner.
  std::size_t bytes = 0;
};

// Fills a header from the first (up to) 512 bytes of a raw buffer of `count` bytes and decides validity:
// fewer than 512 bytes, an unknown kind or an unknown projection code make it invalid. A valid header gets
// its kind's calibration defaults; an invalid one keeps the calibration as read.
HeaderLoad ParseImageHeader(const unsigned char* bytes, std::size_t count);

// Reads the header of the named file, opened read-only for this load alone. File errors raise InOutError;
// an invalid header is no error.
HeaderLoad LoadImageHeader(const std::string& path);

}  // namespace quorvel
