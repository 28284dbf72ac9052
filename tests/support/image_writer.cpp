#include "tests/support/image_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace quorvel::testing {

SixByteReal Six(long double value) {
  return FromExtended(value);
}

TestImage TestImage::Geographic(std::int16_t rows, std::int16_t cols, long double north, long double west,
                                long double cell) {
  TestImage image;
  image.projection_code = 3;
  image.rows = rows;
  image.cols = cols;
  image.Real(1, north).Real(2, west).Real(3, 0.0L).Real(4, 0.0L).Real(5, cell).Real(6, cell);
  return image;
}

TestImage& TestImage::Real(int index, long double value) {
  r[index - 1] = Six(value);
  return *this;
}

std::vector<std::uint8_t> TestImage::HeaderBytes() const {
  std::vector<std::uint8_t> out(kHeaderSize, 0);
  namespace at = header_offset;
  out[at::kImageKind] = kind;
  out[at::kProjectionCode] = projection_code;
  const auto put16 = [&](std::size_t offset, std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    out[offset] = static_cast<std::uint8_t>(u & 0xFF);
    out[offset + 1] = static_cast<std::uint8_t>(u >> 8);
  };
  put16(at::kRows, rows);
  put16(at::kCols, cols);
  std::memcpy(out.data() + at::kTitle, title.data(), std::min(title.size(), kTitleSize));
  for (int i = 0; i < 8; ++i) std::memcpy(out.data() + at::kR1 + 6 * i, r[i].bytes.data(), 6);
  out[at::kLowestValid] = lowest_valid;
  out[at::kHighestValid] = highest_valid;
  out[at::kMissingValue] = missing_value;
  std::memcpy(out.data() + at::kSlope, slope.bytes.data(), 6);
  std::memcpy(out.data() + at::kIntercept, intercept.bytes.data(), 6);
  out[at::kDecimals] = decimals;
  return out;
}

std::vector<std::uint8_t> TestImage::Bytes() const {
  std::vector<std::uint8_t> out = HeaderBytes();
  if (pixels) {
    out.insert(out.end(), pixels->begin(), pixels->end());
  } else if (rows > 0 && cols > 0) {
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(i % 256));
  }
  if (file_size) out.resize(*file_size);
  return out;
}

void TestImage::WriteTo(const std::string& path) const {
  WriteFileBytes(path, Bytes());
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("test cannot read " + path);
  // Read at once into room of the file's size, then what may have been added since: byte by byte, or
  // through a growing string, a large file is slow to read in the instrumented fuzz targets.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in.good()) {  // the file grew: the rest a buffer at a time
    std::ostringstream rest;
    rest << in.rdbuf();
    const std::string more = std::move(rest).str();
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("test cannot write " + path);
}

std::string ReadFileText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteFileText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace quorvel::testing
