// The range of values a picture's ramp spans: the ends of the kind's valid range, two values given, or the
// 2nd to the 98th percentile of the valid values themselves ("auto"), which follows where the values are:
// a rainfall image of 0-100 mm in a valid range of 0-250 mm is no longer one dark colour.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorvel {

// Physical values, lower first.
struct ValueRange {
  long double low, high;
};

// How a picture spans its values.
struct PictureRange {
  enum class From {
    kKindDefault,  // kValidRange, but kValues for kind 200, whose valid range says nothing of its values
    kValidRange,   // the ends of the kind's valid range, missing pixels transparent (the picture of before)
    kValues,       // auto: the 2nd to the 98th percentile of the valid values
    kGiven,        // `given`, low below high; values outside it take the colour of its nearer end
  };
  From from = From::kKindDefault;
  ValueRange given{0, 0};
};

inline constexpr double kAutoLowPercent = 2, kAutoHighPercent = 98;

// The `percent` percentile (0 to 100) of `n` values (n at least 1), `at(k)` the k-th smallest (from 0), as
// numpy's percentile computes it by default (method "linear") in double precision: h = (n - 1) * (p / 100),
// i = floor(h), g = h - i, x[i] + (x[i+1] - x[i]) * g, or where g is 0.5 or more x[i+1] - (x[i+1] - x[i]) *
// (1 - g).
double Percentile(std::uint64_t n, double percent, const std::function<double(std::uint64_t k)>& at);

// The number of valid pixels of each byte, counted by ReadQuickLook.
using ByteCounts = std::array<std::uint64_t, 256>;

// The 2nd to the 98th percentile of the physical values (Slope x byte + Intercept, in extended precision,
// then double) of the bytes counted: exact, from the counts alone. Nothing when none is counted.
std::optional<ValueRange> AutoRangeOfBytes(const ByteCounts& counts, long double slope,
                                           long double intercept);

// The 2nd to the 98th percentile of the values that are not NaN (reordering them); nothing when there are
// none.
std::optional<ValueRange> AutoRangeOfValues(std::vector<float>& values);

// `range` widened to be symmetric about `centre`: centre - d to centre + d, d the farther end's distance.
ValueRange SymmetricAbout(const ValueRange& range, long double centre);

}  // namespace quorvel
