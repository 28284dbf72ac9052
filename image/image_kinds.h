// Image kinds: what the pixel bytes of an image measure, so how they calibrate and which bytes are valid.
#pragma once

#include "image/image_header.h"

namespace quorvel {

// Sets LowestValid, HighestValid, MissingValue, Slope, Intercept and Decimals from the image kind alone, and
// writes nothing else. Kind 200 keeps the file's slope and intercept, and its decimals unless they are 0,
// when they follow from the span of the valid physical values. A kind outside the table is treated as kind 0.
void ApplyKindDefaults(ImageHeader& header);

}  // namespace quorvel
