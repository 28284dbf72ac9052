// What the legend beside a quick-look picture says: the values labelled along its colour bar, how they are
// written, and the image's title as text.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "image/image_header.h"

namespace quorvel {

struct LegendTicks {
  std::vector<double> values;  // ascending, each within [low, high]
  int decimals = 0;            // decimals to write them with
};

// The values to label on a colour bar from `low` to `high` (physical values): three to five round values (a
// step of 1, 2 or 5 times a power of ten), the smallest such step that gives at most five. When no round step
// gives three to five, the two ends and the middle, written with `decimals`. A bar of one value (low equal to
// high) has that value alone.
LegendTicks ChooseLegendTicks(double low, double high, int decimals);

// A label: fixed point with `decimals` decimals (at most 6) and the decimal symbol given; a value of 10^9 or
// more in size, or one needing more than 6 decimals, in scientific notation with 6 significant digits. Zero
// has no sign.
std::string LegendLabel(double value, int decimals, const std::string& decimal_symbol);

// The header's title as UTF-8 text: up to its first NUL, trailing spaces dropped, bytes above 0x9F read as
// Latin-1, control bytes and the rest shown as "?".
std::string LegendTitle(const std::array<char, kTitleSize>& title);

}  // namespace quorvel
