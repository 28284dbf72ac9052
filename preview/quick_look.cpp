#include "preview/quick_look.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <exception>
#include <span>
#include <system_error>
#include <thread>

#include "convert/IdaImg.h"
#include "platform/thread.h"

namespace quorvel {

namespace {

// floor(a * b / c) for non-negative values, without overflow for image and picture sizes.
int Scale(std::int64_t a, std::int64_t b, std::int64_t c) {
  return static_cast<int>(a * b / c);
}

// The sum and the number of the valid pixels among `n` bytes as ReadPixels delivers them: every byte outside
// the valid range has come back as the missing value. Where that value lies outside the range
// (`missing_is_invalid`), the invalid pixels are exactly the bytes equal to it, and the valid ones sum to the
// sum of all bytes less the missing value for each of them; otherwise every byte is valid. This loop sees
// every pixel of the image: sixteen bytes at a time, added up eight at a time as a sum of absolute
// differences from zero (psadbw), the missing bytes counted in byte lanes.
void SumValid(const std::uint8_t* bytes, int n, std::uint8_t missing, bool missing_is_invalid,
              std::uint32_t& sum, std::uint32_t& count) {
  int i = 0;
  std::uint32_t total = 0, missing_count = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i miss = _mm_set1_epi8(static_cast<char>(missing));
  __m128i sums = zero, counts = zero;
  if (missing_is_invalid) {
    while (i + 16 <= n) {
      // The byte lanes count at most 255 each before they are added up.
      const int stop = i + 16 * std::min((n - i) / 16, 255);
      __m128i found = zero;
      for (; i < stop; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
        found = _mm_sub_epi8(found, _mm_cmpeq_epi8(v, miss));  // each equal lane is -1
      }
      counts = _mm_add_epi64(counts, _mm_sad_epu8(found, zero));
    }
  } else {
    for (; i + 16 <= n; i += 16) {
      sums = _mm_add_epi64(sums,
                           _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), zero));
    }
  }
  total = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  missing_count =
      static_cast<std::uint32_t>(_mm_cvtsi128_si32(counts) + _mm_cvtsi128_si32(_mm_srli_si128(counts, 8)));
#endif
  for (; i < n; ++i) {
    total += bytes[i];
    if (missing_is_invalid && bytes[i] == missing) ++missing_count;
  }
  sum += total - missing * missing_count;
  count += static_cast<std::uint32_t>(n) - missing_count;
}

}  // namespace

PictureSize FitPicture(int rows, int cols, int longer_side) {
  const auto rounded = [longer_side](std::int64_t part, std::int64_t whole) {
    return std::max(1, static_cast<int>((2 * part * longer_side + whole) / (2 * whole)));
  };
  if (cols >= rows) return {longer_side, rounded(rows, cols)};
  return {rounded(cols, rows), longer_side};
}

QuickLook::QuickLook(PictureSize picture, int rows, int cols)
    : picture_(picture),
      rows_(rows),
      cols_(cols),
      cell_rows_(std::min(picture.height, rows)),
      cell_cols_(std::min(picture.width, cols)),
      cells_(static_cast<std::size_t>(cell_rows_) * static_cast<std::size_t>(cell_cols_), kNoValue) {}

float QuickLook::AtPicture(int x, int y) const {
  return Cell(Scale(y, cell_rows_, picture_.height), Scale(x, cell_cols_, picture_.width));
}

namespace {

// Sums the valid pixels of image rows [first_row, end_row), which begin and end rows of cells, into `look`.
// Reads in file order, `block` pixels at a time; keeps the sums of one row of cells.
// With `byte_counts`, counts every byte read there (the caller leaves out the missing value where it is
// invalid).
void ReadBand(const TIdaImg& image, QuickLook& look, const std::vector<int>& first_col, int first_row,
              int end_row, std::size_t block, std::array<std::uint64_t, 256>* byte_counts) {
  const int rows = image.Rows(), cols = image.Cols();
  const int cell_rows = look.cell_rows(), cell_cols = look.cell_cols();
  // Image rows reach the rows of cells in order, so the sums of one row of cells are enough.
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(cell_cols), 0);
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(cell_cols), 0);
  const auto finish_cell_row = [&](int cell_row) {
    for (int g = 0; g < cell_cols; ++g) {
      const auto k = static_cast<std::size_t>(g);
      look.SetCell(cell_row, g,
                   counts[k] == 0 ? QuickLook::kNoValue
                                  : static_cast<float>(static_cast<double>(sums[k]) / counts[k]));
      sums[k] = 0;
      counts[k] = 0;
    }
  };

  const std::uint8_t missing = image.MissingValue();
  const bool missing_is_invalid = missing < image.LowestValid() || missing > image.HighestValid();
  const auto add_run = [&](const std::uint8_t* bytes, int from, int to) {
    for (int g = Scale(from, cell_cols, cols); from < to; ++g) {
      const int end = std::min(to, first_col[static_cast<std::size_t>(g) + 1]);
      std::uint32_t sum = 0, count = 0;
      SumValid(bytes, end - from, missing, missing_is_invalid, sum, count);
      sums[static_cast<std::size_t>(g)] += sum;
      counts[static_cast<std::size_t>(g)] += count;
      bytes += end - from;
      from = end;
    }
  };

  const std::int64_t end = std::int64_t{end_row} * cols;
  std::int64_t position = std::int64_t{first_row} * cols;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
      std::min<std::int64_t>(end - position, static_cast<std::int64_t>(std::max<std::size_t>(block, 1)))));
  int row = first_row, col = 0;
  while (position < end) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(end - position, static_cast<std::int64_t>(buffer.size())));
    std::size_t got = 0;
    while (got < wanted) {
      got += image.ReadPixels(position + static_cast<std::int64_t>(got),
                              std::span(buffer.data() + got, wanted - got));
    }
    if (byte_counts != nullptr) {
      for (std::size_t i = 0; i < wanted; ++i) ++(*byte_counts)[buffer[i]];
    }
    const std::uint8_t* bytes = buffer.data();
    for (std::size_t left = wanted; left > 0;) {
      const int run = static_cast<int>(std::min<std::size_t>(left, static_cast<std::size_t>(cols - col)));
      add_run(bytes, col, col + run);
      bytes += run;
      left -= static_cast<std::size_t>(run);
      col += run;
      if (col == cols) {
        const int cell_row = Scale(row, cell_rows, rows);
        ++row;
        if (row == end_row || Scale(row, cell_rows, rows) != cell_row) finish_cell_row(cell_row);
        col = 0;
      }
    }
    position += static_cast<std::int64_t>(wanted);
  }
}

}  // namespace

QuickLook ReadQuickLook(const TIdaImg& image, int longer_side, std::size_t block,
                        std::array<std::uint64_t, 256>* counts) {
  const int rows = image.Rows(), cols = image.Cols();
  QuickLook look(FitPicture(rows, cols, longer_side), rows, cols);
  const int cell_rows = look.cell_rows(), cell_cols = look.cell_cols();

  // The first image column of each cell (the cell of column c is floor(c * cell_cols / cols)), and cols.
  std::vector<int> first_col(static_cast<std::size_t>(cell_cols) + 1);
  for (int g = 0; g <= cell_cols; ++g) {
    first_col[static_cast<std::size_t>(g)] =
        static_cast<int>((std::int64_t{g} * cols + cell_cols - 1) / cell_cols);
  }

  // Two threads, each reading one half of the rows of cells: the copying out of the file and the summing
  // both take two cores. Each writes only its own cells.
  const int middle_cell_row = cell_rows / 2;
  const int middle_row = static_cast<int>((std::int64_t{middle_cell_row} * rows + cell_rows - 1) / cell_rows);
  std::exception_ptr upper_failure, lower_failure;
  std::array<std::uint64_t, 256> upper_counts{}, lower_counts{};
  {
    std::jthread lower;
    if (middle_cell_row > 0) {
      try {
        lower = StartThread([&] {
          try {
            ReadBand(image, look, first_col, middle_row, rows, block, counts ? &lower_counts : nullptr);
          } catch (...) {
            lower_failure = std::current_exception();
          }
        });
      } catch (const std::system_error&) {  // no second thread to be had: one reads it all
      }
    }
    try {
      ReadBand(image, look, first_col, 0, lower.joinable() ? middle_row : rows, block,
               counts ? &upper_counts : nullptr);
    } catch (...) {
      upper_failure = std::current_exception();
    }
  }
  // The failure nearer the start of the file is the one a single reader would have met.
  if (upper_failure) std::rethrow_exception(upper_failure);
  if (lower_failure) std::rethrow_exception(lower_failure);
  if (counts != nullptr) {
    // Every byte ReadPixels gives is valid but the missing value, where that lies outside the valid range.
    const std::uint8_t missing = image.MissingValue();
    const bool missing_is_invalid = missing < image.LowestValid() || missing > image.HighestValid();
    for (std::size_t b = 0; b < 256; ++b) (*counts)[b] = upper_counts[b] + lower_counts[b];
    if (missing_is_invalid) (*counts)[missing] = 0;
  }
  return look;
}

}  // namespace quorvel
