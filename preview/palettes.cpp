#include "preview/palettes.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quorvel {

namespace {

// ColorBrewer's classes as 0xRRGGBB, lowest first.
constexpr std::array<std::uint32_t, 11> kBrownGreenClasses = {0x543005, 0x8C510A, 0xBF812D, 0xDFC27D,
                                                              0xF6E8C3, 0xF5F5F5, 0xC7EAE5, 0x80CDC1,
                                                              0x35978F, 0x01665E, 0x003C30};
constexpr std::array<std::uint32_t, 9> kYellowGreenClasses = {
    0xFFFFE5, 0xF7FCB9, 0xD9F0A3, 0xADDD8E, 0x78C679, 0x41AB5D, 0x238443, 0x006837, 0x004529};

// The colour `step` of `steps` of the way from class a to class b, each channel rounded half up, in whole
// numbers (the same on every system).
Rgb Between(std::uint32_t a, std::uint32_t b, int step, int steps) {
  const auto channel = [&](int shift) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    return static_cast<std::uint8_t>((x * (steps - step) + y * step + steps / 2) / steps);
  };
  return {channel(16), channel(8), channel(0)};
}

// `classes` spread over entries `first` to `last` (both included), the first class at `first`, the last at
// `last`; `index` within them.
template <std::size_t N>
Rgb Spread(const std::array<std::uint32_t, N>& classes, int first, int last, int index) {
  const int span = last - first, segments = static_cast<int>(N) - 1;
  const int at = (index - first) * segments;
  const int segment = std::min(at / span, segments - 1);
  return Between(classes[static_cast<std::size_t>(segment)], classes[static_cast<std::size_t>(segment) + 1],
                 at - segment * span, span);
}

std::array<Rgb, 256> MakeBrownGreen() {
  // The white class at kCentreEntry exactly, so that a range's middle value is white: the lower classes
  // over entries 0-128, the upper ones over 128-255.
  const std::array<std::uint32_t, 6> lower = {kBrownGreenClasses[0], kBrownGreenClasses[1],
                                              kBrownGreenClasses[2], kBrownGreenClasses[3],
                                              kBrownGreenClasses[4], kBrownGreenClasses[5]};
  const std::array<std::uint32_t, 6> upper = {kBrownGreenClasses[5], kBrownGreenClasses[6],
                                              kBrownGreenClasses[7], kBrownGreenClasses[8],
                                              kBrownGreenClasses[9], kBrownGreenClasses[10]};
  std::array<Rgb, 256> ramp{};
  for (int i = 0; i < 256; ++i) {
    ramp[static_cast<std::size_t>(i)] =
        i <= kCentreEntry ? Spread(lower, 0, kCentreEntry, i) : Spread(upper, kCentreEntry, 255, i);
  }
  return ramp;
}

std::array<Rgb, 256> MakeYellowGreen() {
  std::array<Rgb, 256> ramp{};
  for (int i = 0; i < 256; ++i) ramp[static_cast<std::size_t>(i)] = Spread(kYellowGreenClasses, 0, 255, i);
  return ramp;
}

}  // namespace

Rgb PaletteColour(Palette palette, int index) {
  index = std::clamp(index, 0, 255);
  switch (palette) {
    case Palette::kBrownGreen: {
      static const std::array<Rgb, 256> ramp = MakeBrownGreen();
      return ramp[static_cast<std::size_t>(index)];
    }
    case Palette::kYellowGreen: {
      static const std::array<Rgb, 256> ramp = MakeYellowGreen();
      return ramp[static_cast<std::size_t>(index)];
    }
    case Palette::kViridis: break;
  }
  return ViridisColour(index);
}

}  // namespace quorvel
