/*
 * Finds the ends of a picture's range from its data. Both automatic ranges share Percentile, which
 * asks a callback for the k-th smallest value: one answers from byte counts, the other by
 * selection in the array.
 */
#include "preview/picture_range.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

// n must be at least 1, as n - 1 is unsigned and would wrap. For n = 5 and 98 percent, h is 3.92,
// so the result lies 0.92 of the way from value 3 to value 4.
double Percentile(std::uint64_t n, double percent, const std::function<double(std::uint64_t k)>& at) {
  const double h = static_cast<double>(n - 1) * (percent / 100);
  const double below = std::floor(h);
  const auto i = static_cast<std::uint64_t>(below);
  const double g = h - below;
  // The minimum keeps the upper rank inside the data for n = 1 or 100 percent.
  const double a = at(i), b = at(std::min(i + 1, n - 1));
  const double difference = b - a;
  return g >= 0.5 ? b - difference * (1 - g) : a + difference * g;
}

std::optional<ValueRange> AutoRangeOfBytes(const ByteCounts& counts, long double slope,
                                           long double intercept) {
  // The bytes in the order of their physical values: a negative slope reverses them.
  std::array<int, 256> order{};
  for (int b = 0; b < 256; ++b) order[static_cast<std::size_t>(b)] = slope < 0 ? 255 - b : b;
  std::uint64_t n = 0;
  for (const std::uint64_t count : counts) n += count;
  if (n == 0) return std::nullopt;
  const auto at = [&](std::uint64_t k) {
    for (const int b : order) {
      const std::uint64_t count = counts[static_cast<std::size_t>(b)];
      // With 3 pixels of byte 10 and 2 of byte 20, k = 3 passes the first count and becomes 0,
      // which picks byte 20.
      if (k < count) return static_cast<double>(slope * b + intercept);
      k -= count;
    }
    return 0.0;  // k below n: not reached
  };
  return ValueRange{Percentile(n, kAutoLowPercent, at), Percentile(n, kAutoHighPercent, at)};
}

std::optional<ValueRange> AutoRangeOfValues(std::vector<float>& values) {
  // NaN would break the ordering that nth_element relies on, so such values go behind valid_end
  // and are not counted.
  const auto valid_end = std::partition(values.begin(), values.end(), [](float v) { return !std::isnan(v); });
  const auto n = static_cast<std::uint64_t>(valid_end - values.begin());
  if (n == 0) return std::nullopt;
  // The two ranks each percentile needs, found by selection rather than a whole sort.
  const auto at = [&](std::uint64_t k) {
    const auto kth = values.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(values.begin(), kth, valid_end);
    return static_cast<double>(*kth);
  };
  return ValueRange{Percentile(n, kAutoLowPercent, at), Percentile(n, kAutoHighPercent, at)};
}

ValueRange SymmetricAbout(const ValueRange& range, long double centre) {
  // For 10 to 40 about 20, d is 20 and the result is 0 to 40, with the centre halfway along the
  // ramp.
  const long double d = std::max(std::fabs(range.low - centre), std::fabs(range.high - centre));
  return {centre - d, centre + d};
}

}  // namespace quorvel
