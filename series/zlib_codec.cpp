#include "series/zlib_codec.h"

#include <zlib.h>

#include <limits>
#include <string>

#include "platform/errors.h"

namespace quorvel {

struct ZlibCompressor::Stream {
  z_stream z{};
};

namespace {

[[noreturn]] void Fail(int status, const z_stream& z) {
  throw Error(std::string("zlib: ") + (z.msg ? z.msg : zError(status)));
}

}  // namespace

ZlibCompressor::ZlibCompressor(int level) : stream_(std::make_unique<Stream>()) {
  // The parameters of compress2: the zlib format, a window of 32 KiB, memory level 8.
  const int status = deflateInit(&stream_->z, level);
  if (status != Z_OK) Fail(status, stream_->z);
}

ZlibCompressor::~ZlibCompressor() {
  deflateEnd(&stream_->z);
}

void ZlibCompressor::Compress(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  if (data.size() > std::numeric_limits<uInt>::max()) throw Error("zlib: a chunk too large to compress");
  z_stream& z = stream_->z;
  int status = deflateReset(&z);
  if (status != Z_OK) Fail(status, z);
  out.resize(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  status = deflate(&z, Z_FINISH);  // the bound holds the whole of it: one call
  if (status != Z_STREAM_END) Fail(status == Z_OK ? Z_BUF_ERROR : status, z);
  out.resize(z.total_out);
}

void ZlibDecompress(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out) {
  if (compressed.size() > std::numeric_limits<uLong>::max() || out.size() > std::numeric_limits<uLong>::max())
    throw Error("zlib: a chunk too large to decompress");
  uLongf size = static_cast<uLongf>(out.size());
  uLong used = static_cast<uLong>(compressed.size());
  const int status = uncompress2(out.data(), &size, compressed.data(), &used);
  // zlib reports a full output before the stream's end as Z_BUF_ERROR, a stream cut short as Z_DATA_ERROR.
  if (status == Z_BUF_ERROR) throw Error("zlib: a chunk of more bytes than its shape holds");
  if (status != Z_OK) throw Error(std::string("zlib: ") + zError(status));
  if (size != out.size())
    throw Error("zlib: a chunk of " + std::to_string(size) + " bytes, not " + std::to_string(out.size()));
}

}  // namespace quorvel
