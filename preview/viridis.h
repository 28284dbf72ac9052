// The colour ramp of the quick-look pictures: viridis, 256 colours from dark blue-violet through green to
// yellow. Its lightness rises evenly from one end to the other, so equal steps of value look like equal steps
// of colour, the order of values can be read in greyscale, and the common forms of colour blindness keep it.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

struct Rgb {
  std::uint8_t red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// The colour at a position on the ramp, 0 (lowest value) to 255 (highest).
Rgb ViridisColour(int index);

// The entry nearest to a position from 0 to 1 on the ramp (clamped).
int RampIndex(double position);
// Its colour.
Rgb RampColour(double position);

}  // namespace quorvel
