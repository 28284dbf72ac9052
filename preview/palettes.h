// The colour ramps of the pictures, each 256 colours from the lowest value of a picture's range (entry 0) to
// the highest (entry 255), and the colour of the pixels that have no value. Every ramp keeps its order for
// the common forms of colour blindness and reads in greyscale; the tables are written in the program.
//   viridis       sequential, dark blue-violet to yellow: an image's values (preview/viridis.h)
//   brown-green   diverging, ColorBrewer's BrBG of 11 classes: brown below the centre, white at it,
//                 blue-green above; the anomalies (less than normal is brown, drier or barer; more is green)
//   yellow-green  sequential, ColorBrewer's YlGn of 9 classes: pale yellow (poorest) to dark green (best);
//   the
//                 condition index
// ColorBrewer's schemes are Cynthia A. Brewer's (Pennsylvania State University), under the Apache License
// 2.0; between its classes the ramps run linearly in sRGB.
#pragma once

#include <string>

#include "preview/viridis.h"

namespace quorvel {

enum class Palette { kViridis, kBrownGreen, kYellowGreen };

// The colour of entry `index` (clamped to 0-255).
Rgb PaletteColour(Palette palette, int index);

// The entry that a value at the middle of a range takes (RampIndex(0.5)): on the diverging ramp exactly its
// centre class, white (#F5F5F5).
inline constexpr int kCentreEntry = 128;

// Pixels without a value: a mid grey (ColorBrewer's #969696), at least 42 levels in some channel from every
// entry of every ramp, opaque, so distinct from the transparent margin of a picture.
inline constexpr Rgb kMissingColour{150, 150, 150};

}  // namespace quorvel
