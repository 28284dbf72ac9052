// The quick-look picture of an image, as a PNG file: the image scaled to fit a size on its longer side, each
// picture pixel the mean of the valid image pixels it covers, coloured on the viridis ramp over a range of
// physical values (preview/picture_range.h); beside it a legend strip with the title and the colour bar with
// three to five labelled physical values (preview/picture.h).
//   Over the kind's valid range (the default but for kind 200), pixels with no valid value are transparent
//   and the legend names the image kind: the picture of before, byte for byte.
//   Over a range given or found from the values (the default for kind 200), they are in the colour of no
//   value, shown under the bar, and the legend says what the values measure and their unit where the kind
//   knows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/output_forms.h"
#include "preview/picture.h"
#include "preview/picture_range.h"
#include "preview/quick_look.h"

namespace quorvel {

class TIdaImg;

// The sizes a picture may have on its longer side, in pixels.
constexpr int kDefaultPreviewSize = 512;
constexpr int kSmallestPreviewSize = 16;
constexpr int kLargestPreviewSize = 4096;

// The physical values of the ends of the kind's valid range (Slope * byte + Intercept), lower first.
ValueRange PhysicalRange(const TIdaImg& image);

// The legend's line of what an image's values measure, with the kind's unit where it knows one:
// "normalized difference vegetation index (1)" (image/image_kinds.h).
std::string ImageMeasureLine(int kind);

// The PNG bytes of the picture of `look`, for the loaded image's calibration, title and kind: the picture at
// the top left, the legend strip to its right, the canvas at least kLeastPreviewHeight high. Over `range`
// when given, otherwise over the kind's valid range as before.
std::vector<std::uint8_t> DrawPreview(const TIdaImg& image, const QuickLook& look,
                                      const std::string& decimal_symbol,
                                      const std::optional<ValueRange>& range = std::nullopt);

// Writes the picture of `input_path` to `png_path`, reading the image once through `image` (left closed).
// `size` from kSmallestPreviewSize to kLargestPreviewSize. Returns false, writing nothing, when the image is
// not valid (the component has said so). `range` says what the ramp spans; a range found from the values
// counts the valid bytes in the same reading. Before any file is created it refuses an image of negative size
// ("Invalid image size: %d rows, %d columns") or without pixels ("No pixels to draw: %d rows, %d columns")
// and a picture path that names the input image ("Cannot create file %s: it is the input image"). Errors end
// it at once and leave no picture behind.
bool WritePreview(const std::string& input_path, const std::string& png_path, TIdaImg& image, int size,
                  const PictureRange& range = {});

// Whether `path` holds a whole picture: a regular file that ends in the PNG's closing chunk (a picture is
// written whole or not at all, so an earlier run's picture cut short is one that failed). Raises nothing.
bool PictureIsComplete(const std::string& path);

// The picture as an addition to an output form (convert/output_forms.h): WritePreview of `size` to the
// output path with ".png", complete as PictureIsComplete says.
FormAddition PictureAddition(int size = kDefaultPreviewSize, const PictureRange& range = {});

}  // namespace quorvel
