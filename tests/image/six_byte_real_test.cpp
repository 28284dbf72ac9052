/*
 * Checks the conversion between long double and a six-byte floating-point format. The first byte
 * is an exponent biased by 129; the other five hold a 39-bit fraction, low byte first, with the
 * sign in the top bit of the last. Known pairs fix this layout, further cases probe rounding and
 * both ends of the range, and a seeded sweep sends patterns through ToExtended and back through
 * FromExtended.
 */
#include "image/six_byte_real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/errors.h"

namespace quorvel {
namespace {

SixByteReal Bytes(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                  std::uint8_t b5) {
  return SixByteReal{{b0, b1, b2, b3, b4, b5}};
}

TEST(SixByteRealTest, TellingValuesBothWays) {
  const struct {
    long double value;  // exactly the value the bytes hold
    SixByteReal bytes;
  } cases[] = {
      {0.0L, Bytes(0x00, 0, 0, 0, 0, 0)},
      {1.0L, Bytes(0x81, 0, 0, 0, 0, 0)},
      {0.5L, Bytes(0x80, 0, 0, 0, 0, 0)},
      {2.0L, Bytes(0x82, 0, 0, 0, 0, 0)},
      {-0.3203125L, Bytes(0x7F, 0, 0, 0, 0, 0xA4)},
      {-9999.0L, Bytes(0x8E, 0, 0, 0, 0x3C, 0x9C)},
      {6370997.0L, Bytes(0x97, 0, 0, 0x6A, 0x6D, 0x42)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToExtended(c.bytes), c.value);
    EXPECT_EQ(FromExtended(c.value), c.bytes) << static_cast<double>(c.value);
  }
}

// The mantissa of 0.1 repeats 0xCC, and the first bit dropped after 40 is 1, so the lowest byte
// rounds up to 0xCD and the held value lies slightly above 0.1.
TEST(SixByteRealTest, DecimalsAreHeldToFortyBits) {
  const struct {
    long double nominal;
    SixByteReal bytes;
    double held;  // the exact value of the bytes, as a double (exact: 40 bits fit)
  } cases[] = {
      {0.01L, Bytes(0x7A, 0x71, 0x3D, 0x0A, 0xD7, 0x23), 0.010000000000005116},
      {0.1L, Bytes(0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C), 0.10000000000002274},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromExtended(c.nominal), c.bytes);
    EXPECT_EQ(static_cast<double>(ToExtended(c.bytes)), c.held);
  }
}

// Rounding takes effect before the range is judged: (2 - 2^-40) * 2^-129 is below the smallest
// magnitude, 2^-128, yet becomes it rather than zero.
TEST(SixByteRealTest, RoundingKeepsFortyBitsTiesAwayFromZero) {
  const long double ulp = std::ldexp(1.0L, -39);  // one unit in the last place at 1
  const struct {
    const char* name;
    long double input;
    long double expected;
  } cases[] = {
      {"exact tie rounds up", 1.0L + ulp / 2, 1.0L + ulp},
      {"negative tie rounds away from zero", -(1.0L + ulp / 2), -(1.0L + ulp)},
      {"below the tie rounds down", 1.0L + ulp / 4 + ulp / 8, 1.0L},
      {"only the first dropped bit counts", 1.0L + ulp / 2 - std::ldexp(1.0L, -63), 1.0L},
      {"all ones carry into the exponent", (2.0L - ulp) + ulp / 2, 2.0L},
      {"smallest magnitude", std::ldexp(1.0L, -128), std::ldexp(1.0L, -128)},
      {"just below the smallest rounds up to it", std::ldexp(2.0L - ulp / 2, -129), std::ldexp(1.0L, -128)},
      {"below the range flushes to zero", std::ldexp(1.0L, -129), 0.0L},
      {"1e-39 flushes to zero", 1e-39L, 0.0L},
      {"negative zero loses its sign", -0.0L, 0.0L},
      {"largest magnitude", std::ldexp(2.0L - ulp, 126), std::ldexp(2.0L - ulp, 126)},
  };
  for (const auto& c : cases) {
    const SixByteReal stored = FromExtended(c.input);
    EXPECT_EQ(ToExtended(stored), c.expected) << c.name;
    // -0.0 compares equal to 0.0, so the sign of a zero needs its own check.
    EXPECT_FALSE(std::signbit(ToExtended(stored)) && c.expected == 0.0L) << c.name;
  }
  // Comparing bytes also catches leftover fraction bits, which decoding hides when the exponent
  // byte is 0.
  EXPECT_EQ(FromExtended((2.0L - ulp) + ulp / 2), Bytes(0x82, 0, 0, 0, 0, 0));
  EXPECT_EQ(FromExtended(1e-39L), Bytes(0, 0, 0, 0, 0, 0));
}

// Exponent byte 255 stands for 2^126, so 2^127 no longer fits. Infinity and NaN raise the same
// error.
TEST(SixByteRealTest, MagnitudesBeyondTheFormatOverflow) {
  const long double too_large[] = {
      2e38L,
      std::ldexp(1.0L, 127),
      std::ldexp(2.0L - std::ldexp(1.0L, -40), 126),  // rounds up past the largest value
      -2e38L,
      std::numeric_limits<long double>::infinity(),
      std::numeric_limits<long double>::quiet_NaN(),
  };
  for (long double x : too_large) {
    try {
      FromExtended(x);
      ADD_FAILURE() << "no overflow for " << static_cast<double>(x);
    } catch (const OverflowError& e) {
      EXPECT_STREQ(e.what(), "Floating point overflow");
    }
  }
}

TEST(SixByteRealTest, ExponentByteZeroIsZeroWhateverTheRest) {
  EXPECT_EQ(ToExtended(Bytes(0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF)), 0.0L);
  EXPECT_FALSE(std::signbit(ToExtended(Bytes(0x00, 0, 0, 0, 0, 0x80))));
  EXPECT_EQ(ToExtended(Bytes(0x81, 0, 0, 0, 0, 0x80)), -1.0L);
}

TEST(SixByteRealTest, EveryPatternSurvivesARoundTrip) {
  std::mt19937_64 random(20261215);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random();
    SixByteReal value;
    for (int b = 0; b < 6; ++b) value.bytes[b] = static_cast<std::uint8_t>(bits >> (8 * b));
    // Every sixteenth pattern gets an exponent byte at an end of its range: i = 48 gives 0, i = 16
    // gives 255.
    if (i % 16 == 0) value.bytes[0] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 255 - (i % 2));
    const SixByteReal back = FromExtended(ToExtended(value));
    // Every pattern with exponent byte 0 decodes to zero, so it comes back as six zero bytes.
    if (value.bytes[0] == 0) {
      EXPECT_EQ(back, SixByteReal{});
    } else {
      ASSERT_EQ(back, value) << "pattern " << std::hex << bits;
    }
  }
}

}  // namespace
}  // namespace quorvel
