/*
 * Builds a whole PNG in memory: the signature, an IHDR chunk, one or more IDAT chunks and IEND.
 * EncodePng takes the pixels row by row; FilterRow turns each into a filtered line in one reused
 * buffer, zlib deflates it and PutChunk frames the output. A single deflate stream runs through
 * all rows, so the IDAT chunks are consecutive slices of it and must stay in order.
 */
#include "preview/png_writer.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/errors.h"

namespace quorvel {

namespace {

Error EncodingError() {
  return Error("Cannot encode the picture as PNG");
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: its length, its type, its data and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data,
              std::size_t size) {
  PutBigEndian(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  // The start was noted after the length was written, so the CRC leaves the length out, as PNG
  // requires.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + start, static_cast<uInt>(out.size() - start));
  PutBigEndian(out, static_cast<std::uint32_t>(crc));
}

// One row as RGBA with straight alpha, behind the filter byte 1 (each byte less the one four before it).
void FilterRow(const std::uint8_t* row, int width, std::vector<std::uint8_t>& out) {
  out[0] = 1;
  std::uint8_t previous[4] = {0, 0, 0, 0};
  for (int x = 0; x < width; ++x) {
    std::uint32_t word;
    std::memcpy(&word, row + 4 * static_cast<std::size_t>(x), sizeof word);
    const unsigned alpha = word >> 24;
    std::uint8_t rgba[4] = {0, 0, 0, 0};
    if (alpha != 0) {
      const unsigned premultiplied[3] = {(word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF};
      // Undoes the premultiplication, rounding to nearest: 64 at alpha 128 gives (64 * 255 + 64) /
      // 128 = 128. At alpha 255 the value comes back unchanged.
      for (int k = 0; k < 3; ++k)
        rgba[k] = static_cast<std::uint8_t>((premultiplied[k] * 255 + alpha / 2) / alpha);
      rgba[3] = static_cast<std::uint8_t>(alpha);
    }
    for (int k = 0; k < 4; ++k) {
      // The difference wraps modulo 256 and the decoder's addition wraps back: 10 after 250 is
      // stored as 16, and 250 + 16 gives 10 again. So previous must keep the unfiltered value.
      out[1 + 4 * static_cast<std::size_t>(x) + static_cast<std::size_t>(k)] =
          static_cast<std::uint8_t>(rgba[k] - previous[k]);
      previous[k] = rgba[k];
    }
  }
}

struct DeflateEnd {
  void operator()(z_stream* stream) const noexcept { deflateEnd(stream); }
};

}  // namespace

std::vector<std::uint8_t> EncodePng(const std::uint8_t* pixels, int width, int height, std::size_t stride) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  PutChunk(png, "IHDR", header.data(), header.size());

  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) throw EncodingError();
  // Set up only after deflateInit has succeeded, so that zlib's state is released on every way
  // out, exceptions included.
  const std::unique_ptr<z_stream, DeflateEnd> ending(&stream);
  std::vector<std::uint8_t> row(1 + 4 * static_cast<std::size_t>(width));
  // The deflated rows go out as they come, one IDAT chunk for each filling of this buffer.
  std::uint8_t chunk[1 << 16];
  // One turn more than there are rows: the last brings no input and only finishes the stream.
  for (int y = 0; y <= height; ++y) {
    const bool last = y == height;
    if (!last) FilterRow(pixels + static_cast<std::size_t>(y) * stride, width, row);
    stream.next_in = last ? Z_NULL : row.data();
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    int status;
    do {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) throw EncodingError();
      // When the previous call filled the buffer exactly, the next may yield nothing; no empty
      // chunk is written then.
      if (stream.avail_out < sizeof chunk) PutChunk(png, "IDAT", chunk, sizeof chunk - stream.avail_out);
    } while (stream.avail_out == 0 || (last && status != Z_STREAM_END));
  }
  PutChunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace quorvel
