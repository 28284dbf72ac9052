// A Cloud Optimized GeoTIFF: one band of bytes or 32-bit floats in 512 x 512 tiles, with overviews that halve
// until a level fits one tile, laid out for reading over a network: every IFD first (full resolution, then
// the overviews from the largest), then each level's tile offsets and byte counts, then the tile data from
// the smallest overview to the full resolution. The only module that sees libtiff and libgeotiff.
//
// Tiles are handed over in any order as they are made; they are compressed on all cores and parked in a
// spill file until Finish writes the whole file in its final order by copying the compressed tiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/compression.h"
#include "convert/geokeys.h"
#include "platform/file.h"

namespace quorvel {

inline constexpr int kCogTileSize = 512;
// A classic TIFF addresses 4 GiB; past this many bytes of tiles and tables the file becomes a BigTIFF.
inline constexpr std::uint64_t kClassicTiffLimit = (std::uint64_t{1} << 32) - (std::uint64_t{1} << 20);

struct CogLevel {
  int width, height;             // pixels
  int tiles_across, tiles_down;  // tiles of kCogTileSize
};

// The full resolution, then each overview of half the size (rounded up) until one tile holds a level.
std::vector<CogLevel> CogLevels(int width, int height);

// The samples of an overview's tile of floats, little-endian: each pixel the mean of the `count` valid
// full-resolution values whose sum is `sum` (in double, rounded once: a single value comes back as it was),
// NaN where it has none.
std::vector<std::uint8_t> MeanSamples(const std::vector<double>& sum,
                                      const std::vector<std::uint32_t>& count);

struct CogDescription {
  int width = 0, height = 0;
  bool floats = false;  // 32-bit IEEE floats, little-endian; otherwise unsigned bytes
  Compression compression = Compression::kDeflate;
  std::optional<std::string> nodata;  // the GDAL_NODATA text ("254", "nan"), on every level
  std::string metadata;               // the GDAL_METADATA XML of the full resolution; empty for none
  std::string description;            // ImageDescription of the full resolution
  std::optional<GeoTiffPlacement> placement;
  // The file is a BigTIFF when its tiles and tables would pass this many bytes.
  std::uint64_t classic_limit = kClassicTiffLimit;
};

class CogWriter {
 public:
  // `spill`: an empty file open for reading and writing that holds the compressed tiles until Finish; its
  // name may already be gone. Starts one compressing thread per core, no more than there are tiles.
  CogWriter(const CogDescription& description, File& spill);
  ~CogWriter();
  CogWriter(const CogWriter&) = delete;
  CogWriter& operator=(const CogWriter&) = delete;

  // Hands over tile (across, down) of `level` (0: full resolution): kCogTileSize x kCogTileSize samples,
  // row by row, padded beyond the level's edge; bytes for bytes, floats for floats. Waits while the
  // compressing threads are busy. Raises the first error of the compression or the spill file.
  void AddTile(int level, int across, int down, std::vector<std::uint8_t> samples);

  // Waits for the compression of every tile, which must all have been handed over, and writes the file
  // into `out` (empty, open for reading and writing), as BigTIFF when it would pass 4 GiB. Raises the
  // first error (a full disk reads "Disk full").
  void Finish(File& out);

  // How many bytes a tile of the description's sample type holds.
  std::size_t TileBytes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What a file of CogWriter's holds, as far as its form goes.
struct CogForm {
  int width = 0, height = 0;
  bool floats = false;
  Compression compression = Compression::kDeflate;
};

// The form of the Cloud Optimized GeoTIFF at `path`, read back through libtiff (the IFDs and the tile
// tables, never a tile), or nothing when the file is not one that CogWriter wrote whole: no TIFF, an IFD or
// a tile table that cannot be read, levels other than CogLevels of its size, tiles of another size, a tile
// beyond the end of the file or without bytes (a file cut short), samples or a compression of none of its
// forms. Opened through File, as the writer opens its files. Raises nothing, and libtiff says nothing on
// standard error.
std::optional<CogForm> ReadCogForm(const std::string& path);

}  // namespace quorvel
