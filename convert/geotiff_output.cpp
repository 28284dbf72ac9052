#include "convert/geotiff_output.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "convert/IdaImg.h"
#include "convert/bil_format.h"
#include "convert/conversion_steps.h"
#include "convert/geokeys.h"
#include "convert/georeference.h"
#include "convert/standard_bil.h"
#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/output_files.h"

namespace quorvel {

namespace {

constexpr int kTile = kCogTileSize;
constexpr std::size_t kTilePixels = static_cast<std::size_t>(kTile) * kTile;

// Changes ASCII letters only and ignores the locale, so the bytes of a UTF-8 name pass through
// intact.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// The title as text: up to its first NUL, without trailing spaces.
std::string TitleText(const TIdaImg& image) {
  // A title that fills its field has no NUL; std::find then returns end() and the whole field is
  // taken.
  const auto& title = image.Title();
  std::string text(title.data(),
                   static_cast<std::size_t>(std::find(title.begin(), title.end(), '\0') - title.begin()));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// One tile of a level as it is written and as its parent level needs it: the stored bytes (the parent takes
// the nearest), or for physical values the full resolution's floats (NaN where a value is missing) and an
// overview's sum and count of the valid full-resolution values under each pixel.
struct LevelTile {
  std::vector<std::uint8_t> bytes;  // stored bytes, or the full resolution's floats, little-endian
  std::vector<double> sum;          // physical values of an overview
  // At level n a pixel covers at most 4^n full-resolution pixels, so 32 bits suffice up to level
  // 15.
  std::vector<std::uint32_t> count;
};

// Makes every tile of every level in one pass over the image: a level's tile is made from the four tiles
// under it, depth first, so each level holds one tile at a time whatever the image size, and the image is
// read a full-resolution tile at a time.
class Pyramid {
 public:
  // The image, writer, table and hooks are kept as references and must outlive the object.
  Pyramid(const TIdaImg& image, CogWriter& writer, bool physical, const std::array<float, 256>& table,
          std::uint8_t padding, const ConversionHooks& hooks)
      : image_(image),
        writer_(writer),
        physical_(physical),
        table_(table),
        padding_(padding),
        hooks_(hooks),
        levels_(CogLevels(image.Cols(), image.Rows())) {}

  void Build() {
    LevelTile top;
    // Starts from tile (0, 0) of the last level alone, so covering the image depends on that level
    // being a single tile.
    Make(static_cast<int>(levels_.size()) - 1, 0, 0, top);
  }

 private:
  void Make(int level, int across, int down, LevelTile& tile) {
    if (level == 0) {
      Reset(level, tile);
      ReadFullResolution(across, down, tile);
    } else {
      // The tile's room is taken once its first child is made: an image whose first pixels cannot be read
      // fails before any level above takes memory.
      const CogLevel& below = levels_[static_cast<std::size_t>(level - 1)];
      LevelTile child;
      for (int q = 0; q < 4; ++q) {
        const int child_across = 2 * across + (q & 1), child_down = 2 * down + (q >> 1);
        if (child_across >= below.tiles_across || child_down >= below.tiles_down) continue;
        Make(level - 1, child_across, child_down, child);
        if (q == 0) Reset(level, tile);
        Reduce(child, level - 1, q & 1, q >> 1, tile);
      }
    }
    Emit(level, across, down, tile);
  }

  // Floats at the full resolution: one value a pixel, kept as it is, instead of a sum and a count.
  bool InFloats(int level) const { return physical_ && level == 0; }

  static float FloatAt(const LevelTile& tile, std::size_t i) {
    float value;
    std::memcpy(&value, tile.bytes.data() + i * sizeof(float), sizeof value);
    return value;
  }

  void Reset(int level, LevelTile& tile) const {
    if (InFloats(level)) {
      constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
      tile.bytes.resize(kTilePixels * sizeof(float));
      for (std::size_t i = 0; i < kTilePixels; ++i)
        std::memcpy(tile.bytes.data() + i * sizeof(float), &kNan, sizeof kNan);
    } else if (physical_) {
      tile.sum.assign(kTilePixels, 0.0);
      tile.count.assign(kTilePixels, 0);
    } else {
      tile.bytes.assign(kTilePixels, padding_);
    }
  }

  void ReadFullResolution(int across, int down, LevelTile& tile) {
    hooks_.CheckInterrupted();
    const std::int64_t cols = image_.Cols();
    const int x0 = across * kTile, y0 = down * kTile;
    const int width = std::min(kTile, image_.Cols() - x0), height = std::min(kTile, image_.Rows() - y0);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
      const std::int64_t first = (y0 + y) * cols + x0;
      std::size_t got = 0;
      while (got < row.size())
        got += image_.ReadPixels(first + static_cast<std::int64_t>(got), std::span(row).subspan(got));
      const std::size_t at = static_cast<std::size_t>(y) * kTile;
      if (!physical_) {
        std::copy(row.begin(), row.end(), tile.bytes.begin() + static_cast<std::ptrdiff_t>(at));
        continue;
      }
      for (int x = 0; x < width; ++x) {
        const float value = table_[row[static_cast<std::size_t>(x)]];
        std::memcpy(tile.bytes.data() + (at + static_cast<std::size_t>(x)) * sizeof(float), &value,
                    sizeof value);
      }
    }
  }

  // A child tile of `child_level` into its quarter of the parent: each parent pixel from the child's 2 x 2
  // block. A missing full-resolution value adds 0 to the sum and nothing to the count, as an overview's
  // pixel without valid values does.
  void Reduce(const LevelTile& child, int child_level, int quarter_x, int quarter_y,
              LevelTile& parent) const {
    constexpr int kHalf = kTile / 2;
    const auto sum_at = [&](std::size_t i) -> double {
      if (!InFloats(child_level)) return child.sum[i];
      const float value = FloatAt(child, i);
      return std::isnan(value) ? 0.0 : value;
    };
    const auto count_at = [&](std::size_t i) -> std::uint32_t {
      if (!InFloats(child_level)) return child.count[i];
      return std::isnan(FloatAt(child, i)) ? 0 : 1;
    };
    for (int y = 0; y < kHalf; ++y) {
      const std::size_t out = static_cast<std::size_t>(quarter_y * kHalf + y) * kTile + quarter_x * kHalf;
      const std::size_t in = static_cast<std::size_t>(2 * y) * kTile;
      if (!physical_) {
        for (int x = 0; x < kHalf; ++x)
          parent.bytes[out + x] = child.bytes[in + 2 * static_cast<std::size_t>(x)];
        continue;
      }
      for (std::size_t x = 0; x < kHalf; ++x) {
        const std::size_t a = in + 2 * x, b = a + kTile;
        parent.sum[out + x] = sum_at(a) + sum_at(a + 1) + sum_at(b) + sum_at(b + 1);
        parent.count[out + x] = count_at(a) + count_at(a + 1) + count_at(b) + count_at(b + 1);
      }
    }
  }

  // The tile to the writer: its bytes as they are (moved when no parent level needs them), or an overview's
  // means.
  void Emit(int level, int across, int down, LevelTile& tile) {
    const bool parent_needs_it = static_cast<std::size_t>(level) + 1 < levels_.size();
    if (!physical_ || InFloats(level)) {
      writer_.AddTile(level, across, down, parent_needs_it ? tile.bytes : std::move(tile.bytes));
      return;
    }
    writer_.AddTile(level, across, down, MeanSamples(tile.sum, tile.count));
  }

  const TIdaImg& image_;
  CogWriter& writer_;
  bool physical_;
  const std::array<float, 256>& table_;
  std::uint8_t padding_;
  const ConversionHooks& hooks_;
  std::vector<CogLevel> levels_;
};

std::string MetadataXml(double slope, double intercept) {
  return "<GDALMetadata>\n  <Item name=\"SCALE\" sample=\"0\" role=\"scale\">" + Shortest(slope) +
         "</Item>\n  <Item name=\"OFFSET\" sample=\"0\" role=\"offset\">" + Shortest(intercept) +
         "</Item>\n</GDALMetadata>";
}

}  // namespace

bool NamesGeoTiff(const std::string& output_path) {
  const std::string name = Lower(FileNameOf(output_path));
  return name.ends_with(".tif") || name.ends_with(".tiff");
}

// A path already ending in .tif or .tiff, in either case, is kept as given.
std::string GeoTiffPath(const std::string& output_path) {
  return NamesGeoTiff(output_path) ? output_path : ReplaceExtension(output_path, ".tif");
}

std::optional<std::string> ConvertToGeoTiff(const std::string& input_path, const std::string& output_path,
                                            TIdaImg& image, const GeoTiffOptions& options,
                                            const ConversionHooks& hooks, CrsCache* crs_cache) {
  ImageCloser closed(image);
  hooks.CheckInterrupted();
  if (!OpenWithoutCorners(input_path, image)) return std::nullopt;

  const bool physical = options.values == PixelValues::kPhysical;
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  std::array<float, 256> table{};
  if (physical) table = PhysicalValueTable(image, kNan);
  const std::optional<int> missing =
      StandardNodata(image.LowestValid(), image.HighestValid(), image.MissingValue());

  const Georeference place = GeoreferenceOf(image.Header(), crs_cache);
  const std::string path = GeoTiffPath(output_path);
  if (const auto input = File::IdentityOf(input_path)) RefuseInputAsOutput(*input, path);
  if (!place.crs && hooks.on_warning) hooks.on_warning("no coordinate system: " + place.why_none);

  const std::string& symbol = DecimalSymbol();
  const std::string result =
      physical ? PhysicalValuesText(image.Slope(), image.Intercept(), symbol)
               : CalibrationFormula(FileNameOf(path), image.Slope(), image.Intercept(), symbol);

  CogDescription d;
  d.width = image.Cols();
  d.height = image.Rows();
  d.floats = physical;
  d.compression = options.compression;
  if (physical) {
    d.nodata = "nan";
  } else if (missing) {
    d.nodata = std::to_string(*missing);
  }
  if (!physical) d.metadata = MetadataXml(image.Slope(), image.Intercept());
  const std::string slope = FormatFormulaNumber(image.Slope(), "."),
                    intercept = FormatFormulaNumber(image.Intercept(), ".");
  d.description = TitleText(image) + "\n" +
                  (physical ? "values = " + slope + " * byte + " + intercept + ", no-data NaN"
                            : "value = " + slope + " * byte + " + intercept);
  if (place.crs) d.placement = GeoTiffPlacementOf(*place.crs, *place.transform);

  OutputFiles files;
  hooks.CheckInterrupted();
  File& out = CreateOutputFile(files, path);
  File spill = OutputFiles::CreateScratch(path);
  {
    CogWriter writer(d, spill);
    Pyramid(image, writer, physical, table, missing.value_or(0), hooks).Build();
    hooks.CheckInterrupted();
    writer.Finish(out);
  }
  spill.Close();
  hooks.CheckInterrupted();
  files.Commit();

  if (hooks.on_formula) hooks.on_formula(result);
  closed.Finish();
  return result;
}

bool GeoTiffComplete(const std::string& input_path, const std::string& output_path, const ImageHeader& header,
                     const GeoTiffOptions& options) {
  const auto input = StatusOf(input_path);
  const std::string path = GeoTiffPath(output_path);
  if (!input || !PresentSince(path, *input)) return false;
  const std::optional<CogForm> form = ReadCogForm(path);
  return form && form->width == header.Cols && form->height == header.Rows &&
         form->floats == (options.values == PixelValues::kPhysical) &&
         form->compression == options.compression;
}

}  // namespace quorvel
