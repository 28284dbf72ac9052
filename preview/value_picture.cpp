#include "preview/value_picture.h"

#include <algorithm>
#include <cmath>

#include "platform/decimal_symbol.h"
#include "platform/errors.h"
#include "preview/picture.h"
#include "preview/preview.h"
#include "preview/quick_look.h"

namespace quorvel {

namespace {

// floor(a * b / c) for non-negative values.
int Scale(std::int64_t a, std::int64_t b, std::int64_t c) {
  return static_cast<int>(a * b / c);
}

constexpr std::int64_t kBandValues = std::int64_t{1} << 20;

}  // namespace

std::string VariableLine(const std::string& variable, const std::string& units) {
  return units.empty() ? variable : variable + " (" + units + ")";
}

ValueRange PictureRangeOf(const ValuePictureStyle& style, std::optional<ValueRange> of_values) {
  ValueRange range = style.range    ? *style.range
                     : of_values    ? *of_values
                     : style.centre ? ValueRange{*style.centre, *style.centre}
                                    : ValueRange{0, 1};
  if (style.centre) range = SymmetricAbout(range, *style.centre);
  return range;
}

std::vector<std::uint8_t> DrawValuePicture(const ValueGrid& grid, const ValuePictureStyle& style,
                                           const std::string& decimal_symbol) {
  if (style.size < kSmallestPreviewSize || style.size > kLargestPreviewSize) {
    throw Error("Invalid picture size: " + std::to_string(style.size) + " pixels");
  }
  const int rows = grid.rows, cols = grid.cols;
  const PictureSize picture = FitPicture(rows, cols, style.size);
  const int cell_rows = std::min(picture.height, rows), cell_cols = std::min(picture.width, cols);
  // The mean of each cell's valid values, NaN where it has none.
  std::vector<double> means(static_cast<std::size_t>(cell_rows) * static_cast<std::size_t>(cell_cols), NAN);
  std::vector<double> sums(static_cast<std::size_t>(cell_cols));
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(cell_cols));
  std::vector<int> cell_of_col(static_cast<std::size_t>(cols));
  for (int c = 0; c < cols; ++c) cell_of_col[static_cast<std::size_t>(c)] = Scale(c, cell_cols, cols);
  std::vector<float> valid;  // for a range found from the values

  const int band =
      static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(rows, kBandValues / cols)));
  std::vector<float> values(static_cast<std::size_t>(band) * static_cast<std::size_t>(cols));
  for (int first = 0; first < rows; first += band) {
    if (style.check_interrupted) style.check_interrupted();
    const int count = std::min(band, rows - first);
    const std::span<float> out(values.data(),
                               static_cast<std::size_t>(count) * static_cast<std::size_t>(cols));
    grid.read(first, count, out);
    for (int r = 0; r < count; ++r) {
      const int row = first + r;
      const float* line = out.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
      for (int c = 0; c < cols; ++c) {
        const float v = line[c];
        if (std::isnan(v)) continue;
        const auto cell = static_cast<std::size_t>(cell_of_col[static_cast<std::size_t>(c)]);
        sums[cell] += v;
        ++counts[cell];
        if (!style.range) valid.push_back(v);
      }
      const int cell_row = Scale(row, cell_rows, rows);
      if (row + 1 == rows || Scale(row + 1, cell_rows, rows) != cell_row) {
        for (int g = 0; g < cell_cols; ++g) {
          const auto k = static_cast<std::size_t>(g);
          if (counts[k] > 0) {
            means[static_cast<std::size_t>(cell_row) * static_cast<std::size_t>(cell_cols) + k] =
                sums[k] / static_cast<double>(counts[k]);
          }
          sums[k] = 0;
          counts[k] = 0;
        }
      }
    }
  }

  const std::optional<ValueRange> of_values = style.range ? std::nullopt : AutoRangeOfValues(valid);
  LegendContent legend;
  legend.title = style.title;
  legend.lines = {VariableLine(style.variable, style.units)};
  legend.range = PictureRangeOf(style, of_values);
  legend.decimals = 2;
  legend.palette = style.palette;
  legend.shows_missing = true;
  return DrawPicture(
      picture,
      [&](int x, int y) {
        const double mean = means[static_cast<std::size_t>(Scale(y, cell_rows, picture.height)) *
                                      static_cast<std::size_t>(cell_cols) +
                                  static_cast<std::size_t>(Scale(x, cell_cols, picture.width))];
        return std::isnan(mean) ? mean : RampPosition(mean, legend.range);
      },
      legend, decimal_symbol);
}

void WriteValuePicture(const std::string& png_path, const ValueGrid& grid, const ValuePictureStyle& style) {
  WritePictureFile(png_path, DrawValuePicture(grid, style, DecimalSymbol()));
}

}  // namespace quorvel
