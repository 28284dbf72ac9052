// The chunks of a Zarr store compressed with zlib (numcodecs' "zlib" codec: the zlib format, RFC 1950): the
// only module of series/ that sees zlib.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quorvel {

// A compressor of one level (1 to 9) for chunk after chunk: each chunk is what zlib's compress2 makes of it,
// with the compressor's memory kept from one chunk to the next instead of made anew for each. Errors raise
// Error with zlib's reason (out of memory).
class ZlibCompressor {
 public:
  explicit ZlibCompressor(int level);
  ~ZlibCompressor();
  ZlibCompressor(const ZlibCompressor&) = delete;
  ZlibCompressor& operator=(const ZlibCompressor&) = delete;

  // `data` compressed into `out`, which is resized to the compressed bytes (and keeps its room for the next
  // call).
  void Compress(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

// The bytes that `compressed` holds, which must be exactly `out.size()` of them; raises Error with the reason
// (zlib's, or a size that differs) for anything else.
void ZlibDecompress(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out);

}  // namespace quorvel
