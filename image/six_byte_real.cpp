#include "image/six_byte_real.h"

#include <cstring>

#include "platform/errors.h"

namespace quorvel {

namespace {

// The x87 extended format as it lies in memory: a 64-bit mantissa with an explicit integer bit, then the sign
// and a 15-bit exponent biased by 16383.
struct ExtendedBits {
  std::uint64_t mantissa;
  std::uint16_t sign_exponent;
};

constexpr int kExtendedBias = 16383;
constexpr int kSixByteBias = 129;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 39) - 1;

ExtendedBits BitsOf(Extended value) noexcept {
  ExtendedBits bits{};
  std::memcpy(&bits.mantissa, &value, 8);
  std::memcpy(&bits.sign_exponent, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
  return bits;
}

Extended FromBits(const ExtendedBits& bits) noexcept {
  Extended value = 0.0L;
  std::memcpy(&value, &bits.mantissa, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &bits.sign_exponent, 2);
  return value;
}

}  // namespace

Extended ToExtended(const SixByteReal& value) noexcept {
  const auto& b = value.bytes;
  if (b[0] == 0) return 0.0L;
  std::uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | b[i];
  fraction &= kFractionMask;
  const bool negative = (b[5] & 0x80) != 0;
  const int exponent = b[0] - kSixByteBias;
  ExtendedBits bits{};
  bits.mantissa = (std::uint64_t{1} << 63) | (fraction << 24);
  bits.sign_exponent = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent + kExtendedBias));
  return FromBits(bits);
}

SixByteReal FromExtended(Extended value) {
  const ExtendedBits bits = BitsOf(value);
  const bool negative = (bits.sign_exponent & 0x8000) != 0;
  const int biased = bits.sign_exponent & 0x7FFF;
  if (biased == 0x7FFF) throw OverflowError();               // infinity or not-a-number
  if (biased == 0 || (bits.mantissa >> 63) == 0) return {};  // zero, or far below 2^-128

  int exponent = biased - kExtendedBias;
  // Keep the integer bit and 39 fraction bits; add the first dropped bit: a tie rounds away from zero.
  std::uint64_t kept = (bits.mantissa >> 24) + ((bits.mantissa >> 23) & 1);
  if (kept >> 40) {  // the rounding carried out of the kept bits: 1.000... at the next power of two
    kept >>= 1;
    ++exponent;
  }
  const int e = exponent + kSixByteBias;
  if (e <= 0) return {};
  if (e > 255) throw OverflowError();

  const std::uint64_t fraction = kept & kFractionMask;
  SixByteReal result;
  result.bytes[0] = static_cast<std::uint8_t>(e);
  for (int i = 1; i <= 5; ++i) result.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
  if (negative) result.bytes[5] |= 0x80;
  return result;
}

}  // namespace quorvel
