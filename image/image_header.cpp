#include "image/image_header.h"

#include <algorithm>
#include <cstring>

#include "image/image_kinds.h"
#include "platform/file.h"

namespace quorvel {

namespace {

constexpr int kImageKinds[] = {0, 1, 6, 10, 11, 12, 13, 100, 101, 106, 110, 111, 112, 113, 200, 14, 114};
constexpr int kImageKindCount = static_cast<int>(std::size(kImageKinds));
constexpr int kProjectionCodeCount = 9;

SixByteReal RealAt(const unsigned char* bytes, std::size_t offset) {
  SixByteReal value;
  std::memcpy(value.bytes.data(), bytes + offset, 6);
  return value;
}

std::int16_t Int16At(const unsigned char* bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

}  // namespace

int ImageKindAt(int n) noexcept {
  return n >= 1 && n <= kImageKindCount ? kImageKinds[n - 1] : -1;
}

int ProjectionCodeAt(int n) noexcept {
  if (n == 1) return 0;
  return n >= 2 && n <= kProjectionCodeCount ? n : -1;
}

bool IsImageKind(int value) noexcept {
  for (int n = 1; n <= kImageKindCount; ++n) {
    if (ImageKindAt(n) == value) return true;
  }
  return false;
}

bool IsProjectionCode(int value) noexcept {
  for (int n = 1; n <= kProjectionCodeCount; ++n) {
    if (ProjectionCodeAt(n) == value) return true;
  }
  return false;
}

HeaderLoad ParseImageHeader(const unsigned char* bytes, std::size_t count) {
  // Bytes beyond a short file read as zero; such a header is invalid anyway.
  unsigned char raw[kHeaderSize] = {};
  if (count > 0) std::memcpy(raw, bytes, std::min(count, kHeaderSize));  // an empty file may come as no bytes

  namespace at = header_offset;
  HeaderLoad load;
  ImageHeader& h = load.header;
  h.ImageKind = raw[at::kImageKind];
  h.ProjectionCode = raw[at::kProjectionCode];
  h.Rows = Int16At(raw, at::kRows);
  h.Cols = Int16At(raw, at::kCols);
  std::memcpy(h.Title.data(), raw + at::kTitle, kTitleSize);
  SixByteReal* reals[] = {&h.R1, &h.R2, &h.R3, &h.R4, &h.R5, &h.R6, &h.R7, &h.R8};
  for (std::size_t i = 0; i < std::size(reals); ++i) *reals[i] = RealAt(raw, at::kR1 + 6 * i);
  h.LowestValid = raw[at::kLowestValid];
  h.HighestValid = raw[at::kHighestValid];
  h.MissingValue = raw[at::kMissingValue];
  h.Slope = RealAt(raw, at::kSlope);
  h.Intercept = RealAt(raw, at::kIntercept);
  h.Decimals = raw[at::kDecimals];

  load.bytes = std::min(count, kHeaderSize);
  load.valid = count >= kHeaderSize && IsImageKind(h.ImageKind) && IsProjectionCode(h.ProjectionCode);
  if (load.valid) ApplyKindDefaults(h);
  return load;
}

HeaderLoad LoadImageHeader(const std::string& path) {
  File file = File::OpenRead(path);
  unsigned char raw[kHeaderSize];
  const std::size_t count = file.ReadAt(0, raw, kHeaderSize);
  HeaderLoad load = ParseImageHeader(raw, count);
  file.Close();
  return load;
}

}  // namespace quorvel
