// PNG files from pixels in memory: the one module that sees the compression library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

// The bytes of a PNG file (8-bit RGBA, straight alpha) for `height` rows of `width` pixels, each row
// `stride` bytes from the one before in `pixels`, each pixel a native 32-bit word of premultiplied ARGB
// (alpha in the top byte). Rows are filtered by their left neighbours and deflated for speed: a quick look
// is written once and looked at, not archived. Raises Error("Cannot encode the picture as PNG") when there is
// no memory for it.
std::vector<std::uint8_t> EncodePng(const std::uint8_t* pixels, int width, int height, std::size_t stride);

}  // namespace quorvel
