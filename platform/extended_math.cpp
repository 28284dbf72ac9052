#include "platform/extended_math.h"

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "platform/fp.h"

namespace quorvel::math {

namespace {

using Word = std::uint64_t;
// GCC's 128-bit integer, for the 64 x 64 -> 128-bit products of the reduction (__extension__: it is not ISO
// C++).
__extension__ typedef unsigned __int128 Wide;

// The bits of 2/pi, most significant first: word 0 holds the bits of weight 2^-1 to 2^-64. Derived with bc:
//   echo "scale=5100; obase=16; 2/(4*a(1))" | BC_LINE_LENGTH=0 bc -l
// whose first 4160 hexadecimal digits (16640 bits) are these words; 5100 decimal digits are about 16940
// bits, so every bit here is exact. The reduction of the largest long double, below 2^16384, reads bits down
// to the weight 2^-16574 (see Reduce), so the table covers the whole exponent range.
constexpr Word kTwoOverPi[] = {
    0xA2F9836E4E441529u, 0xFC2757D1F534DDC0u, 0xDB6295993C439041u, 0xFE5163ABDEBBC561u, 0xB7246E3A424DD2E0u,
    0x06492EEA09D1921Cu, 0xFE1DEB1CB129A73Eu, 0xE88235F52EBB4484u, 0xE99C7026B45F7E41u, 0x3991D639835339F4u,
    0x9C845F8BBDF9283Bu, 0x1FF897FFDE05980Fu, 0xEF2F118B5A0A6D1Fu, 0x6D367ECF27CB09B7u, 0x4F463F669E5FEA2Du,
    0x7527BAC7EBE5F17Bu, 0x3D0739F78A5292EAu, 0x6BFB5FB11F8D5D08u, 0x56033046FC7B6BABu, 0xF0CFBC209AF4361Du,
    0xA9E391615EE61B08u, 0x6599855F14A06840u, 0x8DFFD8804D732731u, 0x06061556CA73A8C9u, 0x60E27BC08C6B47C4u,
    0x19C367CDDCE8092Au, 0x8359C4768B961CA6u, 0xDDAF44D15719053Eu, 0xA5FF07053F7E33E8u, 0x32C2DE4F98327DBBu,
    0xC33D26EF6B1E5EF8u, 0x9F3A1F35CAF27F1Du, 0x87F121907C7C246Au, 0xFA6ED5772D30433Bu, 0x15C614B59D19C3C2u,
    0xC4AD414D2C5D000Cu, 0x467D862D71E39AC6u, 0x9B0062337CD2B497u, 0xA7B4D55537F63ED7u, 0x1810A3FC764D2A9Du,
    0x64ABD770F87C6357u, 0xB07AE715175649C0u, 0xD9D63B3884A7CB23u, 0x24778AD623545AB9u, 0x1F001B0AF1DFCE19u,
    0xFF319F6A1E666157u, 0x9947FBACD87F7EB7u, 0x652289E83260BFE6u, 0xCDC4EF09366CD43Fu, 0x5DD7DE16DE3B5892u,
    0x9BDE2822D2E88628u, 0x4D58E232CAC616E3u, 0x08CB7DE050C017A7u, 0x1DF35BE01834132Eu, 0x6212830148835B8Eu,
    0xF57FB0ADF2E91E43u, 0x4A48D36710D8DDAAu, 0x425FAECE616AA428u, 0x0AB499D3F2A6067Fu, 0x775C83C2A3883C61u,
    0x78738A5A8CAFBDD7u, 0x6F63A62DCBBFF4EFu, 0x818D67C12645CA55u, 0x36D9CAD2A8288D61u, 0xC277C9121426049Bu,
    0x4612C459C444C5C8u, 0x91B24DF31700AD43u, 0xD4E5492910D5FDFCu, 0xBE00CC941EEECE70u, 0xF53E1380F1ECC3E7u,
    0xB328F8C79405933Eu, 0x71C1B3092EF3450Bu, 0x9C12887B20AB9FB5u, 0x2EC292472F327B6Du, 0x550C90A7721FE76Bu,
    0x96CB314A1679E279u, 0x4189DFF49794E884u, 0xE6E29731996BED88u, 0x365F5F0EFDBBB49Au, 0x486CA46742727132u,
    0x5D8DB8159F09E5BCu, 0x25318D3974F71C05u, 0x30010C0D68084B58u, 0xEE2C90AA4702E774u, 0x24D6BDA67DF77248u,
    0x6EEF169FA6948EF6u, 0x91B45153D1F20ACFu, 0x3398207E4BF56863u, 0xB25F3EDD035D407Fu, 0x8985295255C06437u,
    0x10D86D324832754Cu, 0x5BD4714E6E5445C1u, 0x090B69F52AD56614u, 0x9D072750045DDB3Bu, 0xB4C576EA17F9877Du,
    0x6B49BA271D296996u, 0xACCCC65414AD6AE2u, 0x9089D98850722CBEu, 0xA4049407777030F3u, 0x27FC00A871EA49C2u,
    0x663DE06483DD9797u, 0x3FA3FD94438C860Du, 0xDE41319D39928C70u, 0xDDE7B7173BDF082Bu, 0x3715A0805C93805Au,
    0x921110D8E80FAF80u, 0x6C4BFFDB0F903876u, 0x185915A562BBCB61u, 0xB989C7BD401004F2u, 0xD2277549F6B6EBBBu,
    0x22DBAA140A2F2689u, 0x768364333B091A94u, 0x0EAA3A51C2A31DAEu, 0xEDAF12265C4DC26Du, 0x9C7A2D9756C0833Fu,
    0x03F6F0098C402B99u, 0x316D07B43915200Cu, 0x5BC3D8C492F54BADu, 0xC6A5CA4ECD37A736u, 0xA9E69492AB6842DDu,
    0xDE6319EF8C76528Bu, 0x6837DBFCABA1AE31u, 0x15DFA1AE00DAFB0Cu, 0x664D64B705ED3065u, 0x29BF56573AFF47B9u,
    0xF96AF3BE75DF9328u, 0x3080ABF68C6615CBu, 0x040622FA1DE4D9A4u, 0xB33D8F1B5709CD36u, 0xE9424EA4BE13B523u,
    0x331AAAF0A8654FA5u, 0xC1D20F3F0BCD785Bu, 0x76F923048B7B7217u, 0x8953A6C6E26E6F00u, 0xEBEF584A9BB7DAC4u,
    0xBA66AACFCF761D02u, 0xD12DF1B1C1998C77u, 0xADC3DA4886A05DF7u, 0xF480C62FF0AC9AECu, 0xDDBC5C3F6DDED01Fu,
    0xC790B6DB2A3A25A3u, 0x9AAF009353AD0457u, 0xB6B42D297E804BA7u, 0x07DA0EAA76A1597Bu, 0x2A12162DB7DCFDE5u,
    0xFAFEDB89FDBE896Cu, 0x76E4FCA90670803Eu, 0x156E85FF87FD073Eu, 0x2833676186182AEAu, 0xBD4DAFE7B36E6D8Fu,
    0x3967955BBF3148D7u, 0x8416DF30432DC735u, 0x6125CE70C9B8CB30u, 0xFD6CBFA200A4E46Cu, 0x05A0DD5A476F21D2u,
    0x1262845CB9496170u, 0xE0566B0152993755u, 0x50B7D51EC4F1335Fu, 0x6E13E4305DA92E85u, 0xC3B21D3632A1A4B7u,
    0x08D4B1EA21F716E4u, 0x698F77FF2780030Cu, 0x2D408DA0CD4F99A5u, 0x20D3A2B30A5D2F42u, 0xF9B4CBDA11D0BE7Du,
    0xC1DB9BBD17AB81A2u, 0xCA5C6A0817552E55u, 0x0027F0147F8607E1u, 0x640B148D4196DEBEu, 0x872AFDDAB6256B34u,
    0x897BFEF3059EBFB9u, 0x4F6A68A82A4A5AC4u, 0x4FBCF82D985AD795u, 0xC7F48D4D0DA63A20u, 0x5F57A4B13F149538u,
    0x800120CC86DD71B6u, 0xDEC9F560BF11654Du, 0x6B0701ACB08CD0C0u, 0xB24855510EFB1EC3u, 0x72953B06A33540C0u,
    0x7BDC06CC45E0FA29u, 0x4EC8CAD641F3E8DEu, 0x647CD8649B31BED9u, 0xC397A4D45877C5E3u, 0x6913DAF03C3ABA46u,
    0x18465F7555F5BDD2u, 0xC6926E5D2EACED44u, 0x0E423E1C87C461E9u, 0xFD29F3D6E7CA7C22u, 0x35916FC5E0088DD7u,
    0xFFE26A6EC6FDB0C1u, 0x0893745D7CB2AD6Bu, 0x9D6ECD7B723E6A11u, 0xC6A9CFF7DF7329BAu, 0xC9B55100B70DB2E2u,
    0x24BA74607DE58AD8u, 0x742C150D0C188194u, 0x667E162901767A9Fu, 0xBEFDFDEF4556367Eu, 0xD913D9ECB9BA8BFCu,
    0x97C427A831C36EF1u, 0x36C59456A8D8B5A8u, 0xB40ECCCF2D891234u, 0x576F89562CE3CE99u, 0xB920D6AA5E6B9C2Au,
    0x3ECC5F114A0BFDFBu, 0xF4E16D3B8E2C86E2u, 0x84D4E9A9B4FCD1EEu, 0xEFC9352E61392F44u, 0x2138C8D91B0AFC81u,
    0x6A4AFBD81C2F84B4u, 0x538C994ECC2254DCu, 0x552AD6C6C096190Bu, 0xB8701A649569605Au, 0x26EE523F0F117F11u,
    0xB5F4F5CBFC2DBC34u, 0xEEBC34CC5DE8605Eu, 0xDD9B8E67EF3392B8u, 0x17C99B5861BC57E1u, 0xC68351103ED84871u,
    0xDDDD1C2DA118AF46u, 0x2C21D7F359987AD9u, 0xC0549EFA864FFC06u, 0x56AE79E536228922u, 0xAD38DC9367AAE855u,
    0x3826829BE7CAA40Du, 0x51B133990ED7A948u, 0x0569F0B265A7887Fu, 0x974C8836D1F9B392u, 0x214A827B21CF98DCu,
    0x9F405547DC3A74E1u, 0x42EB67DF9DFE5FD4u, 0x5EA4677B7AACBAA2u, 0xF65523882B55BA41u, 0x086E59862A218347u,
    0x39E6E389D49EE540u, 0xFB49E956FFCA0F1Cu, 0x8A59C52BFA94C5C1u, 0xD3CFC50FAE5ADB86u, 0xC5476243853B8621u,
    0x94792C8761107B4Cu, 0x2A1A2C8012BF4390u, 0x2688893C78E4C4A8u, 0x7BDBE5C23AC4EAF4u, 0x268A67F7BF920D2Bu,
    0xA365B1933D0B7CBDu, 0xDC51A463DD27DDE1u, 0x6919949A9529A828u, 0xCE68B4ED09209F44u, 0xCA984E638270237Cu,
    0x7E32B90F8EF5A7E7u, 0x561408F1212A9DB5u, 0x4D7E6F5119A5ABF9u, 0xB5D6DF8261DD9602u, 0x36169F3AC4A1A283u,
    0x6DED727A8D39A9B8u, 0x825C326B5B2746EDu, 0x34007700D255F4FCu, 0x4D59018071E0E13Fu, 0x89B295F364A8F1AEu,
};
constexpr int kTwoOverPiWords = sizeof(kTwoOverPi) / sizeof(kTwoOverPi[0]);

// Word i of the bits of 2/pi with two words of zero bits in front of them, so that the reduction of an
// argument below 2^64 reads the same way as that of a larger one; 0 beyond the table.
constexpr Word PaddedWord(int i) noexcept {
  return i < 2 || i - 2 >= kTwoOverPiWords ? 0 : kTwoOverPi[i - 2];
}

// pi/2 = kHalfPi * 2^-127, rounded to the nearest (bc: scale=60; obase=16; 2*a(1)*2^127 gives
// C90FDAA22168C234C4C6628B80DC1CD1.29...).
constexpr Wide kHalfPi = (static_cast<Wide>(0xC90FDAA22168C234u) << 64) | 0xC4C6628B80DC1CD1u;

constexpr long double kQuarterPi = 0.7853981633974483096156608458198757L;

// An argument reduced to r = head + tail, |r| <= pi/4 (a little more through rounding), with tail below one
// unit in the last place of head, and the quadrant: x = r + quadrant * pi/2 modulo 2 pi.
struct Reduced {
  long double head;
  long double tail;
  int quadrant;
};

// A 256-bit number as four words, most significant first.
struct Bits256 {
  Word w[4];
};

// Shifts left by 0 <= shift < 256, dropping the bits above 2^256.
Bits256 ShiftLeft(const Bits256& v, int shift) noexcept {
  Bits256 out{};
  const int words = shift / 64;
  const int bits = shift % 64;
  for (int i = 0; i + words < 4; ++i) {
    out.w[i] = v.w[i + words] << bits;
    if (bits != 0 && i + words + 1 < 4) out.w[i] |= v.w[i + words + 1] >> (64 - bits);
  }
  return out;
}

// Reduces a finite |x| >= pi/4 modulo pi/2 (Payne and Hanek's method), exactly enough for every long double.
//
// x = m * 2^(e-63) with m a 64-bit integer. Of x * 2/pi only the integer part modulo 4 and the fraction
// matter, so the bits of 2/pi of weight 2^-i with i <= e-65 can be left out (they add multiples of 4), and
// 256 bits from the weight 2^-(e-64) on are used: their product with m, modulo 2^256, is x * 2/pi modulo 4
// in units of 2^-254. The bits of 2/pi below the window add less than x * 2^-(e+191) < 2^-190. The fraction
// of x * 2/pi is then known to 70 bits and more for every fraction above 2^-120, while the nearest a long
// double comes to a multiple of pi/2 is, by the count of long doubles (2^79), of the order of 2^-80 of
// pi/2. The 128 leading bits of the fraction are multiplied by pi/2 in integers.
Reduced Reduce(long double ax) noexcept {
  int exponent = 0;
  const long double fraction = std::frexp(ax, &exponent);  // ax = fraction * 2^exponent, fraction in [1/2, 1)
  const Word m = static_cast<Word>(std::ldexp(fraction, 64));
  const int e = exponent - 1;  // ax = m * 2^(e-63)

  // The window: padded bits g0 ... g0+255, where the bit of weight 2^-i is padded bit i+127.
  const int g0 = e + 63;  // >= 62, since ax >= pi/4
  const int first = g0 / 64;
  const int shift = g0 % 64;
  Word window[4];
  for (int i = 0; i < 4; ++i) {
    window[i] = PaddedWord(first + i) << shift;
    if (shift != 0) window[i] |= PaddedWord(first + i + 1) >> (64 - shift);
  }

  // product = m * window modulo 2^256
  Bits256 product{};
  Wide carry = 0;
  for (int i = 3; i >= 1; --i) {
    const Wide partial = static_cast<Wide>(m) * window[i] + carry;
    product.w[i] = static_cast<Word>(partial);
    carry = partial >> 64;
  }
  product.w[0] = m * window[0] + static_cast<Word>(carry);

  // The integer part modulo 4 is in the two top bits; a fraction of one half or more rounds up, so that
  // the remainder lies within +-pi/4.
  int quadrant = static_cast<int>(product.w[0] >> 62);
  product.w[0] &= (Word{1} << 62) - 1;
  const bool negative = (product.w[0] >> 61) != 0;
  if (negative) {
    quadrant = (quadrant + 1) & 3;
    // 2^254 - fraction
    Word borrow = 1;
    for (int i = 3; i >= 0; --i) {
      const Word flipped = ~product.w[i];
      product.w[i] = flipped + borrow;
      borrow = (borrow != 0 && product.w[i] == 0) ? 1 : 0;
    }
    product.w[0] &= (Word{1} << 62) - 1;
  }

  int zeros = 0;
  int word = 0;
  while (word < 4 && product.w[word] == 0) {
    zeros += 64;
    ++word;
  }
  if (word == 4) return Reduced{0.0L, 0.0L, quadrant};
  zeros += std::countl_zero(product.w[word]);
  // fraction = leading * 2^(-126 - zeros), leading of 128 bits with its top bit set
  const Bits256 normal = ShiftLeft(product, zeros);
  const Wide leading = (static_cast<Wide>(normal.w[0]) << 64) | normal.w[1];

  // leading * kHalfPi, 256 bits, of which the top 128 are kept
  const Wide a_hi = leading >> 64, a_lo = static_cast<Word>(leading);
  const Wide b_hi = kHalfPi >> 64, b_lo = static_cast<Word>(kHalfPi);
  const Wide low = a_lo * b_lo;
  const Wide middle1 = a_hi * b_lo;
  const Wide middle2 = a_lo * b_hi;
  const Wide middle = (low >> 64) + static_cast<Word>(middle1) + static_cast<Word>(middle2);
  Wide top = a_hi * b_hi + (middle1 >> 64) + (middle2 >> 64) + (middle >> 64);
  // leading * kHalfPi = top * 2^128 + lower bits, with top in [2^126, 2^128)
  int scale = -253 - zeros + 128;  // r = top * 2^scale, before normalising top
  if ((top >> 127) == 0) {
    top = (top << 1) | ((static_cast<Word>(middle) >> 63) & 1);
    scale -= 1;
  }
  const long double head = std::ldexp(static_cast<long double>(static_cast<Word>(top >> 64)), scale + 64);
  const long double tail = std::ldexp(static_cast<long double>(static_cast<Word>(top)), scale);
  return negative ? Reduced{-head, -tail, quadrant} : Reduced{head, tail, quadrant};
}

// head * head exactly, as high + low (Dekker's product; the split at 32 bits suits 64-bit mantissas).
void ExactSquare(long double head, long double& high, long double& low) noexcept {
  constexpr long double kSplit = 4294967297.0L;  // 2^32 + 1
  const long double scaled = kSplit * head;
  const long double upper = scaled - (scaled - head);
  const long double lower = head - upper;
  high = head * head;
  low = ((upper * upper - high) + 2.0L * upper * lower) + lower * lower;
}

// sin(head + tail) for |head| <= pi/4 (a little more is fine), from the Taylor series to x^21, whose
// remainder is below 2^-80 of the result there.
long double SinKernel(long double head, long double tail) noexcept {
  const long double z = head * head;
  const long double series =
      -1.666666666666666666666667e-1L +
      z * (8.333333333333333333333333e-3L +
           z * (-1.984126984126984126984127e-4L +
                z * (2.755731922398589065255732e-6L +
                     z * (-2.505210838544171877505211e-8L +
                          z * (1.605904383682161459939238e-10L +
                               z * (-7.647163731819816475901132e-13L +
                                    z * (2.811457254345520763198946e-15L +
                                         z * (-8.220635246624329716955981e-18L +
                                              z * 1.957294106339126123084757e-20L))))))));
  // sin(head + tail) = sin(head) + tail * cos(head), cos(head) ~ 1 - z/2 well enough for a tail this small
  return head + (head * z * series + tail * (1.0L - 0.5L * z));
}

// cos(head + tail) for |head| <= pi/4, from the Taylor series to x^22. head^2 is taken exactly and 1 -
// head^2/2 with its rounding error, so that the result is rounded once, at the end.
long double CosKernel(long double head, long double tail) noexcept {
  long double z = 0.0L, z_low = 0.0L;
  ExactSquare(head, z, z_low);
  const long double series =
      4.166666666666666666666667e-2L +
      z * (-1.388888888888888888888889e-3L +
           z * (2.480158730158730158730159e-5L +
                z * (-2.755731922398589065255732e-7L +
                     z * (2.087675698786809897921009e-9L +
                          z * (-1.147074559772972471385170e-11L +
                               z * (4.779477332387385297438207e-14L +
                                    z * (-1.561920696858622646221636e-16L +
                                         z * (4.110317623312164858477991e-19L +
                                              z * -8.896791392450573286748897e-22L))))))));
  const long double half = 0.5L * z;
  const long double w = 1.0L - half;
  const long double rounding = (1.0L - w) - half;  // exact: 1 - w is, by Sterbenz's lemma
  return w + (rounding - 0.5L * z_low + z * z * series - head * tail);
}

// Below this, sin x rounds to x and cos x to 1 (x^2/6 and x^2/2 are below half a unit in the last place).
constexpr long double kTiny = 2.3283064365386962890625e-10L;  // 2^-32

}  // namespace

// Raising a flag that the library raised already changes nothing.

long double Sqrt(long double x) noexcept {
  const long double root = std::sqrt(x);
  if (x < 0.0L) std::feraiseexcept(FE_INVALID);
  return root;
}

long double Log(long double x) noexcept {
  const long double logarithm = std::log(x);
  if (x < 0.0L) std::feraiseexcept(FE_INVALID);
  if (x == 0.0L) std::feraiseexcept(FE_DIVBYZERO);
  return logarithm;
}

long double Sin(long double x) noexcept {
  if (std::isnan(x)) return x + x;
  if (std::isinf(x)) return x - x;  // the invalid operation, and a NaN
  const long double ax = std::fabs(x);
  if (ax < kTiny) return x;
  if (ax <= kQuarterPi) return SinKernel(x, 0.0L);
  const Reduced r = Reduce(ax);
  long double s = 0.0L;
  switch (r.quadrant) {
    case 0: s = SinKernel(r.head, r.tail); break;
    case 1: s = CosKernel(r.head, r.tail); break;
    case 2: s = -SinKernel(r.head, r.tail); break;
    default: s = -CosKernel(r.head, r.tail); break;
  }
  return x < 0.0L ? -s : s;
}

long double Cos(long double x) noexcept {
  if (std::isnan(x)) return x + x;
  if (std::isinf(x)) return x - x;
  const long double ax = std::fabs(x);
  if (ax < kTiny) return 1.0L;
  if (ax <= kQuarterPi) return CosKernel(ax, 0.0L);
  const Reduced r = Reduce(ax);
  switch (r.quadrant) {
    case 0: return CosKernel(r.head, r.tail);
    case 1: return -SinKernel(r.head, r.tail);
    case 2: return -CosKernel(r.head, r.tail);
    default: return SinKernel(r.head, r.tail);
  }
}

long double Exp(long double x) noexcept {
  // ln 2 = kLn2High + kLn2Low: kLn2High has 48 bits (bc: l(2) truncated to 48 bits), so k * kLn2High is
  // exact for |k| < 2^16, and kLn2Low is the rest rounded.
  constexpr long double kLn2High = 0.693147180559943620892227045260369777679443359375L;
  constexpr long double kLn2Low = 1.688525005076197806790396e-15L;
  constexpr long double kInverseLn2 = 1.442695040888963407359924681L;
  constexpr long double kTwo64 = 18446744073709551616.0L;                             // 2^64
  constexpr long double kTwoMinus128 = 2.9387358770557187699218413430556141945e-39L;  // 2^-128
  if (std::isnan(x)) return x + x;
  if (std::isinf(x)) return x > 0.0L ? x : 0.0L;
  if (x > 11357.0L) return fp::Opaque(LDBL_MAX) * 2.0L;        // beyond ln(LDBL_MAX) = 11356.52...: overflow
  if (x < -11400.0L) return fp::Opaque(LDBL_TRUE_MIN) * 0.5L;  // below ln of half the least subnormal: 0

  if (std::fabs(x) < 1.3552527156068805425093160010874271392822265625e-20L) return 1.0L + x;  // 2^-66

  // x = k ln2 + r, |r| <= ln2/2 (a little more through rounding); r = x - k * kLn2High exactly, then the
  // low part of ln 2 with its rounding error kept as the tail (two-sum).
  const long double t = x * kInverseLn2;
  const int k = static_cast<int>(t < 0.0L ? t - 0.5L : t + 0.5L);
  const long double kk = static_cast<long double>(k);
  const long double exact = x - kk * kLn2High;
  const long double low = kk * kLn2Low;
  const long double head = exact - low;
  const long double rest = head - exact;
  const long double tail = (exact - (head - rest)) - (low + rest);

  // exp(head) from the Taylor series to x^18 (the remainder is below 2^-80 of the result); 1 + head with its
  // rounding error, so that the result is rounded once.
  const long double series =
      1.666666666666666666666667e-1L +
      head *
          (4.166666666666666666666667e-2L +
           head *
               (8.333333333333333333333333e-3L +
                head *
                    (1.388888888888888888888889e-3L +
                     head *
                         (1.984126984126984126984127e-4L +
                          head *
                              (2.480158730158730158730159e-5L +
                               head *
                                   (2.755731922398589065255732e-6L +
                                    head *
                                        (2.755731922398589065255732e-7L +
                                         head *
                                             (2.505210838544171877505211e-8L +
                                              head *
                                                  (2.087675698786809897921009e-9L +
                                                   head *
                                                       (1.605904383682161459939238e-10L +
                                                        head *
                                                            (1.147074559772972471385170e-11L +
                                                             head *
                                                                 (7.647163731819816475901132e-13L +
                                                                  head *
                                                                      (4.779477332387385297438207e-14L +
                                                                       head *
                                                                           (2.811457254345520763198946e-15L +
                                                                            head *
                                                                                1.561920696858622646221636e-16L))))))))))))));
  const long double one_plus = 1.0L + head;
  const long double one_rounding = (1.0L - one_plus) + head;  // exact: 1 >= |head| (fast two-sum)
  const long double power =
      one_plus + (one_rounding + tail * (1.0L + head) + head * head * (0.5L + head * series));

  // power * 2^k in two exact steps, the second a multiplication, so that overflow and the rounding of a
  // subnormal result are the processor's own.
  if (k > 0) return std::ldexp(power, k - 64) * kTwo64;
  return std::ldexp(power, k + 128) * kTwoMinus128;
}

}  // namespace quorvel::math
