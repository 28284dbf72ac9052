// Why an image file cannot be converted, in the words every command uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/image_header.h"

namespace quorvel {

// Why an image whose header was read as `load` cannot be converted: the one rule of `info`, `convert`,
// `preview` and `stack`.
struct ImageRefusal {
  // What `info` gives after "valid: no: ": "the file has 300 bytes, a header needs 512", "unknown image kind
  // 7", "unknown projection code 12", "0 rows or columns", "Invalid image size: -1 rows, 10 columns".
  std::string reason;
  // What the commands say of the image: "not a valid image: " and the reason, or the size's reason alone.
  std::string message;
};
// The refusal of the image, or nothing for one that can be converted.
std::optional<ImageRefusal> RefusalOf(const HeaderLoad& load);

// "Invalid image size: -1 rows, 10 columns" for negative rows or columns, or nothing: the part of RefusalOf
// that the conversions check again on the image they have loaded.
std::optional<std::string> NegativeSizeReason(int rows, int cols);

// Why the pixel bytes of the image file `image` (`rows` by `cols`) cannot all be read, in numbers the file
// has now: "the file ends after 1000 of its 4800 pixel bytes", or, for a file that has become shorter than
// its header since it was read, "the file was cut to 100 bytes while it was read, less than its 512-byte
// header"; nothing when it holds them all or is no regular file.
std::optional<std::string> MissingPixelsReason(const std::string& image, int rows, int cols);

// How many of its `rows` by `cols` pixel bytes the image file `image` holds (no more than rows x cols), or
// nothing for a file whose size cannot be known (not a regular file) or a negative size.
std::optional<std::int64_t> PixelBytesInFile(const std::string& image, int rows, int cols);

}  // namespace quorvel
