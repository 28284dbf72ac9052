// Why an image file cannot be converted, in the words every command uses.
#pragma once

#include <optional>
#include <string>

#include "image/image_header.h"

namespace quorvel {

// Why an image file whose header was read as `load` cannot be converted, in the words every command uses
// after "not a valid image: ": "the file has 300 bytes, a header needs 512", "unknown image kind 7",
// "unknown projection code 12", "0 rows or columns"; nothing for one that can.
std::optional<std::string> InvalidImageReason(const std::string& image, const HeaderLoad& load);

// "the file ends after 1000 of its 4800 pixel bytes" for an image file shorter than its pixels, or nothing.
std::optional<std::string> MissingPixelsReason(const std::string& image, int rows, int cols);

}  // namespace quorvel
