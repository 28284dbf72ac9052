// The picture of a grid of values, floats with NaN where there is none (an anomaly of a cube's date, say),
// drawn as an image's quick look is: scaled to fit a size on its longer side, each picture pixel the mean of
// the values it covers (preview/quick_look.h's cells), coloured on a ramp of its own over a range given or
// found from the values, pixels without a value in the colour of no value; the legend names the variable
// and its unit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "preview/palettes.h"
#include "preview/picture_range.h"

namespace quorvel {

// The grid, read a band of whole rows at a time.
struct ValueGrid {
  int rows = 0, cols = 0;  // each at least 1
  // Fills `out` with rows first_row to first_row + count - 1, row by row.
  std::function<void(int first_row, int count, std::span<float> out)> read;
};

struct ValuePictureStyle {
  std::string title;     // the legend's title: "dekad 2024-06-21 to 2024-06-30"
  std::string variable;  // "ndvi_difference"
  std::string units;     // "1", "%"; empty: none, and no parentheses
  Palette palette = Palette::kViridis;
  // A range given, or nothing: the 2nd to the 98th percentile of the valid values.
  std::optional<ValueRange> range;
  // For a diverging ramp: the value at its centre, the range made symmetric about it (SymmetricAbout).
  std::optional<long double> centre;
  int size = 512;  // the longer side, kSmallestPreviewSize to kLargestPreviewSize
  // Runs between bands of rows; what it raises ends the drawing before any file is made.
  std::function<void()> check_interrupted;
};

// The legend's line for the variable: "ndvi_difference (1)", "rain_percent (%)", "value".
std::string VariableLine(const std::string& variable, const std::string& units);

// The range a picture of these values spans: the style's range, or the values' (a grid without a valid
// value: 0 to 1, or the centre alone), symmetric about the centre when there is one.
ValueRange PictureRangeOf(const ValuePictureStyle& style, std::optional<ValueRange> of_values);

// The PNG bytes of the picture, labels with `decimal_symbol`. Reads the grid once, in bands of about a
// million values; a range found from the values keeps the valid ones of the whole grid (4 bytes each) to
// find its percentiles exactly.
std::vector<std::uint8_t> DrawValuePicture(const ValueGrid& grid, const ValuePictureStyle& style,
                                           const std::string& decimal_symbol);

// Draws it and writes it to `png_path` (WritePictureFile: whole, or removed), labels in the locale's
// decimal symbol.
void WriteValuePicture(const std::string& png_path, const ValueGrid& grid, const ValuePictureStyle& style);

}  // namespace quorvel
