#include "convert/cog_writer.h"

#include <geotiff/geotiff.h>
#include <geotiff/xtiffio.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/errors.h"
#include "platform/thread.h"

namespace quorvel {

namespace {

// Compression levels: deflate's and zstd's middle levels keep most of the size gain at a fraction of the
// time of their highest.
constexpr int kDeflateLevel = 6;
constexpr int kZstdLevel = 9;

// The table's codes are libtiff's.
static_assert(TiffCompressionCode(Compression::kDeflate) == COMPRESSION_ADOBE_DEFLATE &&
              TiffCompressionCode(Compression::kZstd) == COMPRESSION_ZSTD &&
              TiffCompressionCode(Compression::kLzw) == COMPRESSION_LZW &&
              TiffCompressionCode(Compression::kNone) == COMPRESSION_NONE);

// The GeoTIFF tags and the no-data and metadata tags, known to each handle of ours only: nothing is
// registered for the whole process.
const TIFFFieldInfo kExtraFields[] = {
    {TIFFTAG_GDAL_METADATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALMetadata")},
    {TIFFTAG_GDAL_NODATA, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALNoDataValue")},
    {TIFFTAG_GEOPIXELSCALE, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoPixelScale")},
    {TIFFTAG_GEOTIEPOINTS, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoTiePoints")},
    {TIFFTAG_GEOKEYDIRECTORY, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoKeyDirectory")},
    {TIFFTAG_GEODOUBLEPARAMS, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoDoubleParams")},
    {TIFFTAG_GEOASCIIPARAMS, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GeoASCIIParams")},
};

// Where libtiff reads and writes: a File, or memory that keeps only what one call writes.
struct Io {
  File* file = nullptr;
  std::uint64_t position = 0, size = 0;
  std::exception_ptr error;  // what the file raised, reported instead of libtiff's message
  bool capturing = false;
  std::vector<std::uint8_t> captured;
  std::string message;  // libtiff's first error
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  Io& io = *static_cast<Io*>(handle);
  if (!io.file) return 0;
  try {
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(size)) {
      const std::size_t n = io.file->ReadAt(io.position + done, static_cast<char*>(buffer) + done,
                                            static_cast<std::size_t>(size) - done);
      if (n == 0) break;
      done += n;
    }
    io.position += done;
    return static_cast<tmsize_t>(done);
  } catch (...) {
    if (!io.error) io.error = std::current_exception();
    return -1;
  }
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
  Io& io = *static_cast<Io*>(handle);
  const auto n = static_cast<std::size_t>(size);
  if (io.file) {
    try {
      io.file->WriteAllAt(io.position, buffer, n);
    } catch (...) {
      if (!io.error) io.error = std::current_exception();
      return -1;
    }
  } else if (io.capturing) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    io.captured.insert(io.captured.end(), bytes, bytes + n);
  }
  io.position += n;
  io.size = std::max(io.size, io.position);
  return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  Io& io = *static_cast<Io*>(handle);
  if (whence == SEEK_CUR) offset += io.position;
  if (whence == SEEK_END) offset += io.size;
  io.position = offset;
  return offset;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t handle) {
  return static_cast<Io*>(handle)->size;
}

int MapProc(thandle_t, void**, toff_t*) {
  return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int KeepError(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
  Io& io = *static_cast<Io*>(user_data);
  if (io.message.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    io.message = std::string(module ? module : "libtiff") + ": " + text;
  }
  return 1;  // handled: nothing reaches the process's standard error
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// One TIFF handle on an Io, closed at the end of its scope.
class Tiff {
 public:
  Tiff(Io& io, const char* mode) : io_(io) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &io);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    tif_ = TIFFClientOpenExt("quorvel", mode, &io, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                             MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    Check(tif_ != nullptr);
    KnowExtraFields();
  }

  // Each new directory starts from libtiff's own fields: ours are made known again.
  void KnowExtraFields() const {
    Check(TIFFMergeFieldInfo(tif_, kExtraFields, sizeof kExtraFields / sizeof kExtraFields[0]) == 0);
  }
  ~Tiff() {
    if (tif_) TIFFClose(tif_);
  }
  Tiff(const Tiff&) = delete;
  Tiff& operator=(const Tiff&) = delete;

  TIFF* get() const { return tif_; }

  // Raises the file's own error, or libtiff's, when a call failed.
  void Check(bool ok) const {
    if (ok) return;
    if (io_.error) std::rethrow_exception(io_.error);
    throw Error("Cannot write the GeoTIFF: " +
                (io_.message.empty() ? std::string("libtiff failed") : io_.message));
  }

  // Closes the handle, flushing what is pending, and raises what that raised.
  void Close() {
    TIFF* tif = std::exchange(tif_, nullptr);
    const bool flushed = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    Check(flushed && !io_.error);
  }

 private:
  Io& io_;
  TIFF* tif_ = nullptr;
};

void SetSampleFields(const Tiff& t, const CogDescription& d, int width, int height) {
  TIFF* tif = t.get();
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(kCogTileSize)) &&
            TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(kCogTileSize)) &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, d.floats ? 32 : 8) &&
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, d.floats ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, TiffCompressionCode(d.compression));
  if (d.compression == Compression::kDeflate) ok = ok && TIFFSetField(tif, TIFFTAG_ZIPQUALITY, kDeflateLevel);
  if (d.compression == Compression::kZstd) ok = ok && TIFFSetField(tif, TIFFTAG_ZSTD_LEVEL, kZstdLevel);
  if (d.compression != Compression::kNone) {
    ok =
        ok && TIFFSetField(tif, TIFFTAG_PREDICTOR, d.floats ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
  }
  t.Check(ok);
}

void SetGeoTiffFields(const Tiff& t, const GeoTiffPlacement& placement) {
  TIFF* tif = t.get();
  t.Check(TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, placement.tie_point) &&
          TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, placement.pixel_scale));
  GTIF* gtif = GTIFNew(tif);
  t.Check(gtif != nullptr);
  bool ok = true;
  for (const GeoKey& key : placement.keys) {
    const auto id = static_cast<geokey_t>(key.id);
    switch (key.type) {
      case GeoKey::Type::kShort: ok = ok && GTIFKeySet(gtif, id, TYPE_SHORT, 1, key.short_value); break;
      case GeoKey::Type::kDouble: ok = ok && GTIFKeySet(gtif, id, TYPE_DOUBLE, 1, key.double_value); break;
      case GeoKey::Type::kAscii: ok = ok && GTIFKeySet(gtif, id, TYPE_ASCII, 0, key.ascii.c_str()); break;
    }
  }
  ok = ok && GTIFWriteKeys(gtif);
  GTIFFree(gtif);
  t.Check(ok);
}

// Compresses tiles with libtiff's own codec and predictor: a one-tile TIFF in memory, opened once per
// compressing thread, whose tile is written again for each tile; what one write puts out is kept, the rest
// (the directory at the end) is thrown away.
class TileCodec {
 public:
  explicit TileCodec(const CogDescription& d) : tiff_(io_, "w") {
    SetSampleFields(tiff_, d, kCogTileSize, kCogTileSize);
  }

  // The compressed tile; `samples` may be changed (the predictor works in place).
  std::vector<std::uint8_t> Compress(std::vector<std::uint8_t>& samples) {
    io_.captured.clear();
    io_.capturing = true;
    const bool ok =
        TIFFWriteEncodedTile(tiff_.get(), 0, samples.data(), static_cast<tmsize_t>(samples.size())) >= 0;
    io_.capturing = false;
    tiff_.Check(ok);
    return std::move(io_.captured);
  }

 private:
  Io io_;
  Tiff tiff_;
};

}  // namespace

std::vector<std::uint8_t> MeanSamples(const std::vector<double>& sum,
                                      const std::vector<std::uint32_t>& count) {
  std::vector<std::uint8_t> samples(sum.size() * sizeof(float));
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  for (std::size_t i = 0; i < sum.size(); ++i) {
    const float value = count[i] ? static_cast<float>(sum[i] / count[i]) : kNan;
    std::memcpy(samples.data() + i * sizeof(float), &value, sizeof value);
  }
  return samples;
}

std::vector<CogLevel> CogLevels(int width, int height) {
  std::vector<CogLevel> levels;
  const auto tiles = [](int pixels) { return (pixels + kCogTileSize - 1) / kCogTileSize; };
  for (;;) {
    levels.push_back({width, height, tiles(width), tiles(height)});
    if (width <= kCogTileSize && height <= kCogTileSize) return levels;
    width = (width + 1) / 2;
    height = (height + 1) / 2;
  }
}

struct CogWriter::Impl {
  struct Job {
    int level, tile;
    std::vector<std::uint8_t> samples;
  };
  struct Placed {
    std::uint64_t offset = 0, size = 0;
  };

  CogDescription description;
  std::vector<CogLevel> levels;
  File& spill;
  std::vector<std::vector<Placed>> placed;  // per level, per tile

  std::mutex mutex;
  std::condition_variable job_ready, room_free;
  std::deque<Job> jobs;
  std::size_t max_jobs = 2;
  bool closing = false;
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::uint64_t spill_end = 0;
  std::vector<std::jthread> workers;

  Impl(const CogDescription& d, File& s) : description(d), levels(CogLevels(d.width, d.height)), spill(s) {
    for (const CogLevel& l : levels)
      placed.emplace_back(static_cast<std::size_t>(l.tiles_across) * static_cast<std::size_t>(l.tiles_down));
  }

  void Fail(std::exception_ptr e) {
    const std::lock_guard lock(mutex);
    if (!error) error = std::move(e);
    failed = true;
    room_free.notify_all();
  }

  void Work() {
    std::optional<TileCodec> codec;
    try {
      codec.emplace(description);
    } catch (...) {
      Fail(std::current_exception());
    }
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        job_ready.wait(lock, [this] { return closing || !jobs.empty(); });
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        room_free.notify_one();
      }
      if (failed) continue;
      try {
        const std::vector<std::uint8_t> compressed = codec->Compress(job.samples);
        job.samples = {};
        std::uint64_t offset;
        {
          const std::lock_guard lock(mutex);
          offset = spill_end;
          spill_end += compressed.size();
        }
        spill.WriteAllAt(offset, compressed.data(), compressed.size());
        placed[static_cast<std::size_t>(job.level)][static_cast<std::size_t>(job.tile)] = {offset,
                                                                                           compressed.size()};
      } catch (...) {
        Fail(std::current_exception());
      }
    }
  }

  void Stop() {
    {
      const std::lock_guard lock(mutex);
      closing = true;
    }
    job_ready.notify_all();
    workers.clear();  // joins
  }

  void RaiseFailure() {
    const std::lock_guard lock(mutex);
    if (error) std::rethrow_exception(error);
  }
};

CogWriter::CogWriter(const CogDescription& description, File& spill)
    : impl_(std::make_unique<Impl>(description, spill)) {
  // One compressing thread per core, and no more than there are tiles: a small image has one tile, and a
  // thread (with its codec) for each core would cost more than the tile's compression.
  std::size_t tiles = 0;
  for (const CogLevel& l : impl_->levels)
    tiles += static_cast<std::size_t>(l.tiles_across) * static_cast<std::size_t>(l.tiles_down);
  const unsigned threads = static_cast<unsigned>(
      std::clamp<std::size_t>(tiles, 1, std::max(1u, std::thread::hardware_concurrency())));
  impl_->max_jobs = 2 * threads;
  for (unsigned i = 0; i < threads; ++i) {
    try {
      impl_->workers.push_back(StartThread([this] { impl_->Work(); }));
    } catch (const std::system_error&) {
      if (impl_->workers.empty()) throw;  // at least one compresses
      break;
    }
  }
}

CogWriter::~CogWriter() {
  impl_->Stop();
}

std::size_t CogWriter::TileBytes() const {
  return static_cast<std::size_t>(kCogTileSize) * kCogTileSize * (impl_->description.floats ? 4 : 1);
}

void CogWriter::AddTile(int level, int across, int down, std::vector<std::uint8_t> samples) {
  Impl& m = *impl_;
  const int tile = down * m.levels[static_cast<std::size_t>(level)].tiles_across + across;
  std::unique_lock lock(m.mutex);
  m.room_free.wait(lock, [&m] { return m.failed || m.jobs.size() < m.max_jobs; });
  if (m.error) std::rethrow_exception(m.error);
  m.jobs.push_back({level, tile, std::move(samples)});
  m.job_ready.notify_one();
}

void CogWriter::Finish(File& out) {
  Impl& m = *impl_;
  m.Stop();
  m.RaiseFailure();
  const CogDescription& d = m.description;

  std::uint64_t total = d.description.size() + d.metadata.size() + (std::uint64_t{1} << 16);
  for (const auto& level : m.placed) {
    for (const Impl::Placed& p : level) total += p.size + 16;
  }
  if (d.placement) {
    for (const GeoKey& key : d.placement->keys) {
      total += key.ascii.size() + 1;
    }
  }
  const bool big = total > d.classic_limit;

  Io io;
  io.file = &out;
  {
    // Every IFD, its strile arrays left for later.
    Tiff t(io, big ? "w8" : "w");
    for (std::size_t i = 0; i < m.levels.size(); ++i) {
      TIFF* tif = t.get();
      const CogLevel& level = m.levels[i];
      if (i > 0) t.Check(TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE));
      SetSampleFields(t, d, level.width, level.height);
      if (d.nodata) t.Check(TIFFSetField(tif, TIFFTAG_GDAL_NODATA, d.nodata->c_str()));
      if (i == 0) {
        if (!d.description.empty())
          t.Check(TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, d.description.c_str()));
        if (!d.metadata.empty()) t.Check(TIFFSetField(tif, TIFFTAG_GDAL_METADATA, d.metadata.c_str()));
        if (d.placement) SetGeoTiffFields(t, *d.placement);
      }
      t.Check(TIFFDeferStrileArrayWriting(tif) && TIFFWriteCheck(tif, 1, "CogWriter") &&
              TIFFWriteDirectory(tif));
      t.KnowExtraFields();
    }
    t.Close();
  }
  {
    io.position = 0;
    Tiff t(io, "r+");
    TIFF* tif = t.get();
    const auto count = static_cast<tdir_t>(m.levels.size());
    // The arrays after the IFDs, in the IFDs' order; zeros until the tiles are in.
    for (tdir_t i = 0; i < count; ++i) t.Check(TIFFSetDirectory(tif, i) && TIFFForceStrileArrayWriting(tif));
    // The tiles from the smallest overview up; each level's arrays are then filled in where they are.
    std::vector<std::uint8_t> buffer;
    for (tdir_t i = count; i-- > 0;) {
      t.Check(TIFFSetDirectory(tif, i));
      const auto& tiles = m.placed[i];
      for (std::size_t n = 0; n < tiles.size(); ++n) {
        buffer.resize(static_cast<std::size_t>(tiles[n].size));
        std::size_t done = 0;
        while (done < buffer.size()) {
          const std::size_t got =
              m.spill.ReadAt(tiles[n].offset + done, buffer.data() + done, buffer.size() - done);
          if (got == 0) throw InOutError(kReadBeyondEnd);
          done += got;
        }
        t.Check(TIFFWriteRawTile(tif, static_cast<std::uint32_t>(n), buffer.data(),
                                 static_cast<tmsize_t>(buffer.size())) >= 0);
      }
      t.Check(TIFFFlush(tif) == 1);
    }
    t.Close();
  }
}

namespace {

// Whether the current directory of `tif` is level `level` of a file of `form`, and every tile of it lies
// within the file's `size` bytes.
bool IsCogLevel(TIFF* tif, const CogLevel& level, const CogForm& form, std::uint64_t size) {
  std::uint32_t width = 0, height = 0, tile_width = 0, tile_height = 0;
  std::uint16_t samples = 0, bits = 0, sample_format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
  if (!TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
      !TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width) ||
      !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height) ||
      !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
      !TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sample_format) ||
      !TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression)) {
    return false;
  }
  const bool floats = bits == 32 && sample_format == SAMPLEFORMAT_IEEEFP;
  const bool bytes = bits == 8 && sample_format == SAMPLEFORMAT_UINT;
  if (std::uint64_t{width} != static_cast<std::uint64_t>(level.width) ||
      std::uint64_t{height} != static_cast<std::uint64_t>(level.height) || tile_width != kCogTileSize ||
      tile_height != kCogTileSize || samples != 1 || !(floats || bytes) || floats != form.floats ||
      compression != TiffCompressionCode(form.compression)) {
    return false;
  }
  const std::uint32_t tiles = TIFFNumberOfTiles(tif);
  if (std::uint64_t{tiles} != static_cast<std::uint64_t>(level.tiles_across) * level.tiles_down) return false;
  for (std::uint32_t tile = 0; tile < tiles; ++tile) {
    int error = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, tile, &error);
    const std::uint64_t bytes_of_tile = error ? 0 : TIFFGetStrileByteCountWithErr(tif, tile, &error);
    if (error || offset == 0 || bytes_of_tile == 0 || offset > size || bytes_of_tile > size - offset)
      return false;
  }
  return true;
}

}  // namespace

std::optional<CogForm> ReadCogForm(const std::string& path) {
  try {
    File file = File::OpenRead(path);
    Io io;
    io.file = &file;
    io.size = file.Size();
    Tiff t(io, "rm");  // no mapping: every read goes through File
    TIFF* tif = t.get();
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, compression = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression)) {
      return std::nullopt;
    }
    const std::optional<Compression> known = CompressionOfTiffCode(compression);
    if (!known || width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
      return std::nullopt;
    const CogForm form{static_cast<int>(width), static_cast<int>(height), bits == 32, *known};
    const std::vector<CogLevel> levels = CogLevels(form.width, form.height);
    for (std::size_t i = 0;; ++i) {
      if (i >= levels.size() || !IsCogLevel(tif, levels[i], form, io.size)) return std::nullopt;
      if (TIFFLastDirectory(tif)) {
        if (i + 1 != levels.size()) return std::nullopt;
        break;
      }
      if (!TIFFReadDirectory(tif)) return std::nullopt;
    }
    if (io.error || !io.message.empty()) return std::nullopt;
    return form;
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace quorvel
