// Image kinds: what the pixel bytes of an image measure, so how they calibrate and which bytes are valid.
#pragma once

#include <string>

#include "image/image_header.h"

namespace quorvel {

// The kind whose calibration and valid range are the file's own, saying nothing of where its values lie.
inline constexpr int kFileCalibratedKind = 200;

// Sets LowestValid, HighestValid, MissingValue, Slope, Intercept and Decimals from the image kind alone, and
// writes nothing else. Kind 200 keeps the file's slope and intercept, and its decimals unless they are 0,
// when they follow from the span of the valid physical values. A kind outside the table is treated as kind 0.
void ApplyKindDefaults(ImageHeader& header);

// What the physical values of an image kind are, in a few words, for the long name of a cube's variable:
// "normalized difference vegetation index" for kinds 1 and 13, whose calibration is an NDVI's; for the other
// kinds, which say nothing more of their values than the calibration, "values of image kind K" (kind 200:
// "values of image kind 200, calibrated by the file").
std::string KindMeasures(int kind);
// The CF unit of those values where the kind knows it ("1" for an index), otherwise empty.
std::string KindUnits(int kind);

}  // namespace quorvel
