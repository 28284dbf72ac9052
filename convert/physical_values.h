// Physical values instead of stored bytes: each byte through the image's calibration, as a 32-bit float.
#pragma once

#include <array>
#include <string>

namespace quorvel {

class TIdaImg;

enum class PixelValues { kStored, kPhysical };

// The lowest float, the BIL form's no-data value for physical values.
inline constexpr float kLowestFloat = -3.4028234663852886e38f;
// How the BIL header writes it: the shortest decimal that reads back to exactly that float.
inline constexpr char kLowestFloatText[] = "-3.4028234663852886e38";

// The float of every byte as the component delivers it: Slope * byte + Intercept computed in double and
// rounded once to single precision for a byte in the valid range, `nodata` for any other (the missing value
// lies outside the range unless every byte is valid). A value beyond single precision raises
// "Floating point overflow".
std::array<float, 256> PhysicalValueTable(const TIdaImg& image, float nodata);

// What a conversion to physical values prints instead of a formula to type:
// "values written as 0.00390625 × byte + -0.3203125", the numbers as in the formula.
std::string PhysicalValuesText(double slope, double intercept, const std::string& decimal_symbol);

}  // namespace quorvel
