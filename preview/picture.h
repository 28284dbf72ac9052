// A picture and its legend strip, drawn and written: the picture's pixels coloured by their place on a ramp
// (preview/palettes.h), beside it the legend with a title, lines that say what the values are, the colour
// bar with three to five labelled values and, where the picture shows it, the colour of pixels without a
// value. The quick look of an image (preview/preview.h) and the picture of a grid of values
// (preview/value_picture.h) are both drawn through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "preview/palettes.h"
#include "preview/picture_range.h"
#include "preview/quick_look.h"

namespace quorvel {

// The legend strip's width, and the least height of a picture so that the legend fits beside it.
constexpr int kLegendWidth = 180;
constexpr int kLeastPreviewHeight = 240;

struct LegendContent {
  std::string title;               // up to three lines, broken at spaces, an ellipsis when cut
  std::vector<std::string> lines;  // below it, smaller, each up to two lines: "image kind 1", "ndvi (1)"
  ValueRange range{0, 0};          // the values of the bar's ends
  int decimals = 0;                // of its labels, when no round step labels it (ChooseLegendTicks)
  Palette palette = Palette::kViridis;
  // Whether pixels without a value have kMissingColour, shown under the bar as "no value"; otherwise they
  // are transparent, as the canvas below a picture less high than the legend is.
  bool shows_missing = false;
};

// Where on the ramp the picture pixel (x, y) lies, 0 (the range's low end) to 1 (its high end, clamped), or
// NaN where it has no value.
using RampPositions = std::function<double(int x, int y)>;

// The PNG bytes: the picture of `picture` at the top left, the legend to its right, the canvas at least
// kLeastPreviewHeight high (transparent below the picture), labels with `decimal_symbol`.
std::vector<std::uint8_t> DrawPicture(const PictureSize& picture, const RampPositions& positions,
                                      const LegendContent& legend, const std::string& decimal_symbol);

// Writes a picture's bytes to `path`; a picture that could not be written whole is removed. Errors name the
// path with the system's reason.
void WritePictureFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Where a physical value lies on the ramp of `range`: 0 at its low end, 1 at its high end (unclamped); the
// middle when the range is a single value.
double RampPosition(long double value, const ValueRange& range);

}  // namespace quorvel
