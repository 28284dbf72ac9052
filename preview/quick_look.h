// The quick look of an image: the image scaled down (or up) to a small grid of cells, each the mean of the
// valid pixels it covers, read in one streaming pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

class TIdaImg;

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The size of a picture that fits `longer_side` pixels on its longer side with the image's proportions: the
// longer side exactly `longer_side`, the other rounded to the nearest pixel and at least 1. Rows and columns
// at least 1.
PictureSize FitPicture(int rows, int cols, int longer_side);

// The picture's values before colouring. Each picture pixel shows one cell; where the picture is smaller
// than the image a cell is the block of image pixels the picture pixel covers, where it is larger a cell is
// one image pixel, repeated over the picture pixels that fall on it.
class QuickLook {
 public:
  // A cell with no valid pixel.
  static constexpr float kNoValue = -1.0f;

  QuickLook(PictureSize picture, int rows, int cols);

  const PictureSize& picture() const noexcept { return picture_; }
  int cell_rows() const noexcept { return cell_rows_; }
  int cell_cols() const noexcept { return cell_cols_; }
  // The mean stored byte of a cell's valid pixels, or kNoValue.
  float Cell(int cell_row, int cell_col) const { return cells_[Index(cell_row, cell_col)]; }
  void SetCell(int cell_row, int cell_col, float mean) { cells_[Index(cell_row, cell_col)] = mean; }
  // The mean under picture pixel (x, y).
  float AtPicture(int x, int y) const;

 private:
  std::size_t Index(int cell_row, int cell_col) const {
    return static_cast<std::size_t>(cell_row) * static_cast<std::size_t>(cell_cols_) +
           static_cast<std::size_t>(cell_col);
  }

  PictureSize picture_;
  int rows_, cols_;
  int cell_rows_, cell_cols_;
  std::vector<float> cells_;
};

// Blocks of this many pixels (128 KiB) are read at a time: large enough that a read costs little beside the
// summing, small enough to stay in the processor's cache while they are summed.
constexpr std::size_t kQuickLookBlock = std::size_t{1} << 17;

// Reads every pixel of an open image once through ReadPixels, in blocks of `block` pixels, and returns the
// quick look that fits `longer_side`. A pixel is valid when its byte lies in the kind's valid range (every
// kind's missing value lies outside it, unless every byte is valid). Two
// threads read one half of the rows of cells each, in file order. Memory: the cells, and per thread one
// block and the sums of one row of cells. The image must be open and have at least one row and one column;
// file errors ("Read beyond end of file" for a short file) propagate, the one nearest the file's start first.
// With `counts`, it also counts the valid pixels of each byte there (each thread its own counts, added at the
// end), for a picture whose range follows the values.
QuickLook ReadQuickLook(const TIdaImg& image, int longer_side, std::size_t block = kQuickLookBlock,
                        std::array<std::uint64_t, 256>* counts = nullptr);

}  // namespace quorvel
