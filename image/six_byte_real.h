// The header stores reals in six bytes: an 8-bit exponent biased by 129 (0 means zero), 39 fraction bits
// below an implicit leading one (40 bits of precision), and the sign in the top bit of the last byte. No
// infinities, no not-a-number, no denormals, no negative zero; magnitudes run from 2^-128 to (2 - 2^-39) *
// 2^126.
//
// All arithmetic happens in extended precision (x87, 64-bit mantissa); a value is rounded to six bytes
// whenever it is stored, so the format's 40 bits show in the results and both conversions are bit-exact.
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

using Extended = long double;

static_assert(sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64,
              "extended precision must be the x87 80-bit format");

struct SixByteReal {
  // Byte 0 is the biased exponent; bytes 1 to 5 hold the fraction, least significant first, and the sign.
  std::array<std::uint8_t, 6> bytes{};

  bool operator==(const SixByteReal&) const = default;
};

// Exact. Exponent byte 0 gives +0 whatever the other bytes hold.
Extended ToExtended(const SixByteReal& value) noexcept;

// Rounds to 40 bits, ties away from zero (only the first dropped bit counts); magnitudes below 2^-128 become
// zero. Throws OverflowError for magnitudes beyond the format, infinities and not-a-number.
SixByteReal FromExtended(Extended value);

}  // namespace quorvel
