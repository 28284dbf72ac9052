#include "preview/preview.h"

#include <algorithm>
#include <cmath>

#include "convert/IdaImg.h"
#include "convert/conversion_steps.h"
#include "image/image_kinds.h"
#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "preview/legend.h"
#include "preview/picture.h"

namespace quorvel {

namespace {

// The ramp position as a linear function of a mean stored byte, position = at_zero + per_byte * byte: the
// physical value's place in the range, with the calibration folded in once rather than per pixel.
struct BytePosition {
  double per_byte, at_zero;
};
// With slope 0.2, intercept -5 and a range of -5 to 35, per_byte is 0.005 and at_zero 0, so byte
// 100 (physical 15) lies at 0.5. A negative slope gives a negative per_byte, and higher bytes then
// lie lower on the ramp. A range of one value puts each byte at 0.5, as RampPosition does.
BytePosition PositionOfByte(long double slope, long double intercept, const ValueRange& range) {
  const long double span = range.high - range.low;
  if (!(span > 0)) return {0, 0.5};
  return {static_cast<double>(slope / span), static_cast<double>((intercept - range.low) / span)};
}

}  // namespace

ValueRange PhysicalRange(const TIdaImg& image) {
  const long double slope = image.Slope(), intercept = image.Intercept();
  const long double a = slope * image.LowestValid() + intercept;
  const long double b = slope * image.HighestValid() + intercept;
  return {std::min(a, b), std::max(a, b)};
}

std::string ImageMeasureLine(int kind) {
  const std::string units = KindUnits(kind);
  return KindMeasures(kind) + (units.empty() ? "" : " (" + units + ")");
}

std::vector<std::uint8_t> DrawPreview(const TIdaImg& image, const QuickLook& look,
                                      const std::string& decimal_symbol,
                                      const std::optional<ValueRange>& range) {
  LegendContent legend;
  legend.title = LegendTitle(image.Title());
  if (legend.title.empty()) legend.title = "(no title)";
  legend.decimals = std::min<int>(image.Decimals(), 6);
  if (range) {
    // What the values are, and the colour of no value.
    legend.lines = {ImageMeasureLine(image.ImageKind())};
    legend.range = *range;
    legend.shows_missing = true;
  } else {
    legend.lines = {"image kind " + std::to_string(image.ImageKind())};
    legend.range = PhysicalRange(image);
  }
  const BytePosition position = PositionOfByte(image.Slope(), image.Intercept(), legend.range);
  return DrawPicture(
      look.picture(),
      [&](int x, int y) {
        const float mean = look.AtPicture(x, y);
        return mean == QuickLook::kNoValue ? std::nan("") : position.at_zero + position.per_byte * mean;
      },
      legend, decimal_symbol);
}

bool WritePreview(const std::string& input_path, const std::string& png_path, TIdaImg& image, int size,
                  const PictureRange& range) {
  if (size < kSmallestPreviewSize || size > kLargestPreviewSize) {
    throw Error("Invalid picture size: " + std::to_string(size) + " pixels");
  }
  ImageCloser closing(image);
  // The picture places no pixel on the earth: it needs no corner, and an image whose corners are off its
  // map (a whole world, a hemisphere) is drawn as any other.
  image.Load(input_path, TIdaImg::CornerSteps::kSkip);
  image.Open();
  if (!image.IsOpen()) return false;
  RefuseNegativeSize(image);
  const int rows = image.Rows(), cols = image.Cols();
  if (rows == 0 || cols == 0) {
    throw Error("No pixels to draw: " + std::to_string(rows) + " rows, " + std::to_string(cols) + " columns");
  }
  if (const auto input = File::IdentityOf(input_path); input && File::IdentityOf(png_path) == input) {
    throw CreateFileError(png_path, "it is the input image");
  }

  PictureRange::From from = range.from;
  if (from == PictureRange::From::kKindDefault) {
    from = image.ImageKind() == kFileCalibratedKind ? PictureRange::From::kValues
                                                    : PictureRange::From::kValidRange;
  }
  ByteCounts counts{};
  const QuickLook look =
      ReadQuickLook(image, size, kQuickLookBlock, from == PictureRange::From::kValues ? &counts : nullptr);
  closing.Finish();
  std::optional<ValueRange> chosen;
  if (from == PictureRange::From::kGiven) chosen = range.given;
  if (from == PictureRange::From::kValues) {
    // An image without a valid pixel is all "no value": its valid range then labels the bar.
    chosen = AutoRangeOfBytes(counts, image.Slope(), image.Intercept()).value_or(PhysicalRange(image));
  }
  WritePictureFile(png_path, DrawPreview(image, look, DecimalSymbol(), chosen));
  return true;
}

bool PictureIsComplete(const std::string& path) {
  static constexpr unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  const auto size = RegularFileSize(path);
  if (!size || *size < 20) return false;
  unsigned char end[12];
  try {
    const File file = File::OpenRead(path);
    if (file.ReadAt(*size - sizeof end, end, sizeof end) != sizeof end) return false;
  } catch (const Error&) {
    return false;
  }
  return std::equal(end, end + 12, kEnd);
}

FormAddition PictureAddition(int size, const PictureRange& range) {
  return FormAddition{"picture", ".png",
                      [size, range](const std::string& input_path, const std::string& path, TIdaImg& image) {
                        WritePreview(input_path, path, image, size, range);
                      },
                      [](const std::string&, const std::string& path) { return PictureIsComplete(path); }};
}

}  // namespace quorvel
