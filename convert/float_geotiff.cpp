#include "convert/float_geotiff.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "convert/conversion_steps.h"
#include "platform/errors.h"
#include "platform/output_files.h"

namespace quorvel {

namespace {

constexpr int kTile = kCogTileSize;
constexpr std::size_t kTilePixels = static_cast<std::size_t>(kTile) * kTile;

// One tile of a level as its parent needs it: the sum and count of the valid full-resolution values under
// each pixel.
struct SumTile {
  std::vector<double> sum;
  std::vector<std::uint32_t> count;
};

// Every tile of every level in one pass: a level's tile is made from the four tiles under it, depth first,
// so each level holds one tile at a time.
class FloatPyramid {
 public:
  FloatPyramid(const FloatGrid& grid, CogWriter& writer, const FloatGeoTiffOptions& options)
      : grid_(grid), writer_(writer), options_(options), levels_(CogLevels(grid.width, grid.height)) {}

  void Build() {
    SumTile top;
    Make(static_cast<int>(levels_.size()) - 1, 0, 0, top);
  }

 private:
  void Make(int level, int across, int down, SumTile& tile) {
    tile.sum.assign(kTilePixels, 0.0);
    tile.count.assign(kTilePixels, 0);
    if (level == 0) {
      ReadFullResolution(across, down, tile);
    } else {
      const CogLevel& below = levels_[static_cast<std::size_t>(level - 1)];
      SumTile child;
      for (int q = 0; q < 4; ++q) {
        const int child_across = 2 * across + (q & 1), child_down = 2 * down + (q >> 1);
        if (child_across >= below.tiles_across || child_down >= below.tiles_down) continue;
        Make(level - 1, child_across, child_down, child);
        Reduce(child, q & 1, q >> 1, tile);
      }
    }
    Emit(level, across, down, tile);
  }

  void ReadFullResolution(int across, int down, SumTile& tile) {
    if (options_.check_interrupted) options_.check_interrupted();
    const int x0 = across * kTile, y0 = down * kTile;
    const int width = std::min(kTile, grid_.width - x0), height = std::min(kTile, grid_.height - y0);
    values_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    grid_.read(x0, y0, width, height, std::span(values_));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const float value = values_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
        if (std::isnan(value)) continue;
        const std::size_t at = static_cast<std::size_t>(y) * kTile + static_cast<std::size_t>(x);
        tile.sum[at] = value;
        tile.count[at] = 1;
      }
    }
  }

  // A child tile into its quarter of the parent: each parent pixel from the child's 2 x 2 block.
  static void Reduce(const SumTile& child, int quarter_x, int quarter_y, SumTile& parent) {
    constexpr int kHalf = kTile / 2;
    for (int y = 0; y < kHalf; ++y) {
      const std::size_t out = static_cast<std::size_t>(quarter_y * kHalf + y) * kTile + quarter_x * kHalf;
      const std::size_t in = static_cast<std::size_t>(2 * y) * kTile;
      for (std::size_t x = 0; x < kHalf; ++x) {
        const std::size_t a = in + 2 * x, b = a + kTile;
        parent.sum[out + x] = child.sum[a] + child.sum[a + 1] + child.sum[b] + child.sum[b + 1];
        parent.count[out + x] = child.count[a] + child.count[a + 1] + child.count[b] + child.count[b + 1];
      }
    }
  }

  void Emit(int level, int across, int down, const SumTile& tile) {
    writer_.AddTile(level, across, down, MeanSamples(tile.sum, tile.count));
  }

  const FloatGrid& grid_;
  CogWriter& writer_;
  const FloatGeoTiffOptions& options_;
  std::vector<CogLevel> levels_;
  std::vector<float> values_;
};

}  // namespace

void WriteFloatGeoTiff(const std::string& path, const FloatGrid& grid, const FloatGeoTiffOptions& options) {
  if (grid.width < 1 || grid.height < 1) throw Error("a GeoTIFF needs at least one row and one column");
  CogDescription d;
  d.width = grid.width;
  d.height = grid.height;
  d.floats = true;
  d.compression = options.compression;
  d.nodata = "nan";
  d.description = options.description;
  d.placement = options.placement;

  OutputFiles files;
  File& out = CreateOutputFile(files, path);
  File spill = OutputFiles::CreateScratch(path);
  {
    CogWriter writer(d, spill);
    FloatPyramid(grid, writer, options).Build();
    if (options.check_interrupted) options.check_interrupted();
    writer.Finish(out);
  }
  spill.Close();
  if (options.check_interrupted) options.check_interrupted();
  files.Commit();
}

}  // namespace quorvel
