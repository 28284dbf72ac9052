#include "image/image_reasons.h"

#include <algorithm>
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

constexpr auto kHeaderBytes = static_cast<std::int64_t>(kHeaderSize);

}  // namespace

std::optional<ImageRefusal> RefusalOf(const HeaderLoad& load) {
  const ImageHeader& h = load.header;
  const auto not_valid = [](const std::string& reason) {
    return ImageRefusal{reason, "not a valid image: " + reason};
  };
  if (!load.valid) {
    // The bytes the file gave, not its size: a device or a pipe has none, and gives a header all the same.
    if (load.bytes < kHeaderSize) {
      return not_valid("the file has " + std::to_string(load.bytes) + " bytes, a header needs " +
                       std::to_string(kHeaderSize));
    }
    if (!IsImageKind(h.ImageKind)) return not_valid("unknown image kind " + std::to_string(h.ImageKind));
    return not_valid("unknown projection code " + std::to_string(h.ProjectionCode));
  }
  if (h.Rows == 0 || h.Cols == 0) return not_valid("0 rows or columns");
  if (auto size = NegativeSizeReason(h.Rows, h.Cols)) return ImageRefusal{*size, *size};
  return std::nullopt;
}

std::optional<std::string> NegativeSizeReason(int rows, int cols) {
  if (rows >= 0 && cols >= 0) return std::nullopt;
  return "Invalid image size: " + std::to_string(rows) + " rows, " + std::to_string(cols) + " columns";
}

std::optional<std::string> MissingPixelsReason(const std::string& image, int rows, int cols) {
  if (rows <= 0 || cols <= 0) return std::nullopt;
  const std::optional<std::int64_t> size = ImageFileSize(image);
  const std::int64_t pixel_bytes = std::int64_t{rows} * cols;
  if (!size || *size - kHeaderBytes >= pixel_bytes) return std::nullopt;
  if (*size < kHeaderBytes) {
    return "the file was cut to " + std::to_string(*size) + " bytes while it was read, less than its " +
           std::to_string(kHeaderSize) + "-byte header";
  }
  return "the file ends after " + std::to_string(*size - kHeaderBytes) + " of its " +
         std::to_string(pixel_bytes) + " pixel bytes";
}

std::optional<std::int64_t> PixelBytesInFile(const std::string& image, int rows, int cols) {
  const std::optional<std::int64_t> size = ImageFileSize(image);
  if (!size || rows < 0 || cols < 0) return std::nullopt;
  return std::clamp<std::int64_t>(*size - kHeaderBytes, 0, std::int64_t{rows} * cols);
}

}  // namespace quorvel
