#include "image/image_kinds.h"

#include <cstdint>

namespace quorvel {

namespace {

struct KindDefaults {
  int kind;
  std::uint8_t lowest_valid;
  std::uint8_t highest_valid;
  std::uint8_t missing_value;
  SixByteReal slope;
  SixByteReal intercept;
  std::uint8_t decimals;
};

// The calibration of every kind, as the six bytes the images are calibrated with: each real is the six-byte
// value nearest to the nominal number in the comment, so 0.01 is held as 0.010000000000005116.
// Kind 114's intercept is computed from its slope; kind 200 takes its calibration from the file.
constexpr KindDefaults kKindDefaults[] = {
    // kind, lowest, highest, missing, slope, intercept, decimals          nominal slope, intercept
    {0, 0, 255, 0, {{0x81, 0, 0, 0, 0, 0}}, {{0, 0, 0, 0, 0, 0}}, 0},                       // 1, 0
    {1, 2, 255, 0, {{0x79, 0, 0, 0, 0, 0}}, {{0x7F, 0, 0, 0, 0, 0xA4}}, 2},                 // 1/256, -82/256
    {6, 2, 255, 0, {{0x7A, 0x71, 0x3D, 0x0A, 0xD7, 0x23}}, {{0x81, 0, 0, 0, 0, 0x80}}, 2},  // 0.01, -1
    {10, 0, 253, 254, {{0x81, 0, 0, 0, 0, 0}}, {{0, 0, 0, 0, 0, 0}}, 0},                    // 1, 0
    {11, 0, 253, 254, {{0x83, 0, 0, 0, 0, 0}}, {{0x82, 0, 0, 0, 0, 0x40}}, 1},              // 4, 3
    {12,
     0,
     253,
     254,
     {{0x7A, 0x8D, 0x97, 0x6E, 0x12, 0x03}},
     {{0x81, 0xE3, 0xA5, 0x9B, 0xC4, 0x80}},
     2},                                                                                 // 0.008, -1.006
    {13, 2, 253, 254, {{0x79, 0, 0, 0, 0, 0}}, {{0x7F, 0, 0, 0, 0, 0xA4}}, 2},           // 1/256, -82/256
    {14, 0, 250, 254, {{0x78, 0x54, 0xE3, 0xA5, 0x9B, 0x44}}, {{0, 0, 0, 0, 0, 0}}, 2},  // 0.003, 0
    {100, 0, 255, 0, {{0x82, 0, 0, 0, 0, 0}}, {{0x89, 0, 0, 0, 0, 0x80}}, 1},            // 2, -256
    {101, 2, 255, 0, {{0x7A, 0, 0, 0, 0, 0}}, {{0x81, 0, 0, 0, 0, 0x80}}, 3},            // 1/128, -1
    {106,
     2,
     255,
     0,
     {{0x7B, 0x71, 0x3D, 0x0A, 0xD7, 0x23}},
     {{0x82, 0x71, 0x3D, 0x0A, 0xD7, 0xA3}},
     3},                                                                         // 0.02, -2.56
    {110, 0, 253, 254, {{0x82, 0, 0, 0, 0, 0}}, {{0x89, 0, 0, 0, 0, 0x80}}, 1},  // 2, -256
    {111, 0, 253, 254, {{0x84, 0, 0, 0, 0, 0}}, {{0x8B, 0, 0, 0, 0, 0x80}}, 2},  // 8, -1024
    {112,
     0,
     253,
     254,
     {{0x7A, 0x8D, 0x97, 0x6E, 0x12, 0x03}},
     {{0x81, 0x8D, 0x97, 0x6E, 0x12, 0x83}},
     3},                                                                         // 0.008, -1.024
    {113, 2, 253, 254, {{0x7A, 0, 0, 0, 0, 0}}, {{0x81, 0, 0, 0, 0, 0x80}}, 3},  // 1/128, -1
    {114, 0, 250, 254, {{0x79, 0x54, 0xE3, 0xA5, 0x9B, 0x44}}, {}, 3},           // 0.006, -128 * slope
};

constexpr int kComputedInterceptKind = 114;

const KindDefaults& DefaultsFor(int kind) {
  for (const KindDefaults& row : kKindDefaults) {
    if (row.kind == kind) return row;
  }
  return kKindDefaults[0];
}

// Decimals enough to tell the physical values of kind 200 apart, from the span of its valid range.
std::uint8_t DecimalsForSpan(Extended span) {
  if (span <= 0.5L) return 3;
  if (span <= 5.0L) return 2;
  if (span <= 50.0L) return 1;
  return 0;
}

}  // namespace

void ApplyKindDefaults(ImageHeader& header) {
  if (header.ImageKind == kFileCalibratedKind) {
    header.LowestValid = 0;
    header.HighestValid = 253;
    header.MissingValue = 254;
    if (header.Decimals != 0) return;
    const Extended s = ToExtended(header.Slope);
    const Extended i = ToExtended(header.Intercept);
    // Not made absolute: a negative slope gives a negative span, and so 3 decimals.
    const Extended span = (s * header.HighestValid + i) - (s * header.LowestValid + i);
    header.Decimals = DecimalsForSpan(span);
    return;
  }

  const KindDefaults& row = DefaultsFor(header.ImageKind);
  header.LowestValid = row.lowest_valid;
  header.HighestValid = row.highest_valid;
  header.MissingValue = row.missing_value;
  header.Slope = row.slope;
  header.Intercept =
      row.kind == kComputedInterceptKind ? FromExtended(ToExtended(row.slope) * -128.0L) : row.intercept;
  header.Decimals = row.decimals;
}

std::string KindMeasures(int kind) {
  if (kind == 1 || kind == 13) return "normalized difference vegetation index";
  if (kind == kFileCalibratedKind) return "values of image kind 200, calibrated by the file";
  return "values of image kind " + std::to_string(kind);
}

std::string KindUnits(int kind) {
  return kind == 1 || kind == 13 ? "1" : "";
}

}  // namespace quorvel
