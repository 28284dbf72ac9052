#include "preview/legend.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quorvel {

LegendTicks ChooseLegendTicks(double low, double high, int decimals) {
  if (!(high > low)) return {{low}, decimals};
  const double range = high - low;
  // From a step of about a hundredth of the range upwards: 1, 2, 5, 10, 20, ... times the power of ten.
  int exponent = static_cast<int>(std::floor(std::log10(range))) - 2;
  for (int tries = 0; tries < 12; ++tries, ++exponent) {
    for (const double mantissa : {1.0, 2.0, 5.0}) {
      const double step = mantissa * std::pow(10.0, exponent);
      const double first = std::ceil(low / step), last = std::floor(high / step);
      const double count = last - first + 1;
      if (count > 5) continue;
      if (count < 3) return {{low, low + range / 2, high}, decimals};
      // Counted, not stepped: far from zero a step may be too small to change a double, and rounding may
      // put a value a hair outside the range.
      LegendTicks ticks{{}, exponent < 0 ? -exponent : 0};
      for (int k = 0; k < static_cast<int>(count); ++k) {
        ticks.values.push_back(std::clamp((first + k) * step, low, high));
      }
      return ticks;
    }
  }
  return {{low, low + range / 2, high}, decimals};
}

std::string LegendLabel(double value, int decimals, const std::string& decimal_symbol) {
  if (value == 0) value = 0;  // no "-0"
  char buffer[64];
  std::to_chars_result r{};
  if (decimals > 6 || std::fabs(value) >= 1e9) {
    r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 5);
  } else {
    r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                      decimals < 0 ? 0 : decimals);
  }
  std::string text(buffer, r.ptr);
  if (text.find_first_not_of("-0.e+") == std::string::npos && text.front() == '-') text.erase(0, 1);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, decimal_symbol);
  return text;
}

std::string LegendTitle(const std::array<char, kTitleSize>& title) {
  std::string text;
  for (const char ch : title) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0) break;
    if (b >= 0x20 && b < 0x7F) {
      text += static_cast<char>(b);
    } else if (b >= 0xA0) {  // Latin-1 as UTF-8
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    } else {
      text += '?';
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace quorvel
