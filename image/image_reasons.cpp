#include "image/image_reasons.h"

#include <cstdint>

#include "image/image_header.h"
#include "platform/file_system.h"

namespace quorvel {

namespace {

// The size of the regular file `image` names, or nothing.
std::optional<std::int64_t> ImageFileSize(const std::string& image) {
  const std::optional<std::uint64_t> size = RegularFileSize(image);
  if (!size) return std::nullopt;
  return static_cast<std::int64_t>(*size);
}

}  // namespace

std::optional<std::string> InvalidImageReason(const std::string& image, const HeaderLoad& load) {
  const ImageHeader& h = load.header;
  if (!load.valid) {
    const std::optional<std::int64_t> size = ImageFileSize(image);
    if (!size || *size < static_cast<std::int64_t>(kHeaderSize)) {
      return "the file has " + std::to_string(size.value_or(0)) + " bytes, a header needs " +
             std::to_string(kHeaderSize);
    }
    if (!IsImageKind(h.ImageKind)) return "unknown image kind " + std::to_string(h.ImageKind);
    return "unknown projection code " + std::to_string(h.ProjectionCode);
  }
  if (h.Rows == 0 || h.Cols == 0) return std::string("0 rows or columns");
  return std::nullopt;
}

std::optional<std::string> MissingPixelsReason(const std::string& image, int rows, int cols) {
  if (rows <= 0 || cols <= 0) return std::nullopt;
  const std::optional<std::int64_t> size = ImageFileSize(image);
  const std::int64_t pixel_bytes = std::int64_t{rows} * cols;
  if (!size || *size - static_cast<std::int64_t>(kHeaderSize) >= pixel_bytes) return std::nullopt;
  return "the file ends after " + std::to_string(*size - static_cast<std::int64_t>(kHeaderSize)) +
         " of its " + std::to_string(pixel_bytes) + " pixel bytes";
}

}  // namespace quorvel
