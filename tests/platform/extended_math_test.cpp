#include "platform/extended_math.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/fp.h"

// Quorvel's sine, cosine and exponential against libquadmath's, whose __float128 has 113 bits. A long double
// argument converts to __float128 exactly, and libquadmath's results are within an ulp or so of the quad
// result, 2^-112 of it: 2^-48 of a unit in the last place of a long double result, far below the tolerance.
// That holds near multiples of pi/2 too, where the sine is small: libquadmath reduces its arguments with
// enough bits of pi/2 for every quad value (long doubles are among them), so its result is still accurate to
// 113 bits relative to the small value, not to the size of the argument.

namespace quorvel {
namespace {

using fp::Opaque;

enum class Function { kSin, kCos, kExp };

const char* NameOf(Function f) {
  switch (f) {
    case Function::kSin: return "Sin";
    case Function::kCos: return "Cos";
    default: return "Exp";
  }
}

long double Ours(Function f, long double x) {
  switch (f) {
    case Function::kSin: return math::Sin(Opaque(x));
    case Function::kCos: return math::Cos(Opaque(x));
    default: return math::Exp(Opaque(x));
  }
}

__float128 Exact(Function f, long double x) {
  const __float128 q = x;
  switch (f) {
    case Function::kSin: return sinq(q);
    case Function::kCos: return cosq(q);
    default: return expq(q);
  }
}

// |ours - exact| in units in the last place of the long double nearest the exact value (64-bit mantissas;
// the subnormals' spacing, 2^-16445, below the normal range); 0 for the infinity where the exact value rounds
// to one.
double UlpError(long double ours, __float128 exact) {
  if (exact == 0) return ours == 0.0L ? 0.0 : HUGE_VAL;
  if (std::isinf(static_cast<long double>(exact)))
    return ours == static_cast<long double>(exact) ? 0.0 : HUGE_VAL;
  int exponent = 0;
  frexpq(exact, &exponent);  // |exact| in [2^(exponent-1), 2^exponent)
  const int ulp_exponent = exponent - 64 < -16445 ? -16445 : exponent - 64;
  return static_cast<double>(fabsq(static_cast<__float128>(ours) - exact) / ldexpq(1, ulp_exponent));
}

std::string Show(long double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", x);
  return text;
}

// x = q * 2^j with x * 2/pi nearer to an integer than 2^-64: q is the largest denominator below 2^64 among
// the convergents of the continued fraction of frac(2^j * 2/pi) (mpmath at 17000 bits); the distance
// log2 is given.
struct NearMultiple {
  std::uint64_t q;
  int j;
  double log2_distance;
};
const NearMultiple kNearMultiples[] = {
    {14488038916154245685u, -62, -64.8},  {12411016114682772466u, -40, -64.6},
    {1985093303986182071u, -20, -64.1},   {2646693125139304345u, 0, -66.8},
    {15622544263595597421u, 10, -65.9},   {8262843803236388385u, 30, -66.0},
    {7264715911714554269u, 100, -70.3},   {4469927753797713025u, 500, -65.0},
    {6365297790985447220u, 1000, -65.2},  {7759986360917742451u, 5000, -66.3},
    {9178765340058606230u, 10000, -64.5}, {9162392940060399122u, 16000, -64.9},
    {854787184840160293u, 16320, -64.8},
};

// The long double nearest to k * pi/2, from the quad value (exact enough for k below 2^40).
long double NearestToMultipleOfHalfPi(long double k) {
  return static_cast<long double>(static_cast<__float128>(k) * acosq(0));
}

TEST(ExtendedMathTest, HardCasesAreWithinOneUlp) {
  std::vector<long double> arguments = {
      0x1p-16445L,  // the least subnormal
      1e-4940L,
      0x1p-16382L,
      1e-300L,
      1e-20L,
      0x1p-33L,
      0x1p-32L,
      0x1p-31L,
      1e-5L,
      0.5L,
      0.78539816339744830961L,
      0.785398163397448309616L,  // either side of pi/4
      1.0L,
      2.0L,
      3.0L,
      10.0L,
      100.0L,
      1e4L,
      1e6L,
      1e9L,
      1e15L,
      1e18L,
      1e22L,
      1e37L,
      1e100L,
      1e300L,
      1e1000L,
      1e4000L,
      0x1p63L,
      0x1p64L,
      0x1p64L - 1,
      0x1p100L,
      LDBL_MAX,
      0x1.6ac5b262ca1ffp+849L,  // 6381956970095103 * 2^797, a double very near a multiple of pi/2
  };
  for (const NearMultiple& n : kNearMultiples)
    arguments.push_back(std::ldexp(static_cast<long double>(n.q), n.j));
  for (long double k : {1.0L, 2.0L, 3.0L, 4.0L, 5.0L, 7.0L, 8.0L, 100.0L, 1000.0L, 355.0L, 710.0L, 1e6L, 1e9L,
                        12345678901.0L})
    arguments.push_back(NearestToMultipleOfHalfPi(k));
  // and the neighbours of each of the nearest long doubles to k * pi/2
  const std::size_t count = arguments.size();
  for (std::size_t i = 0; i < count; ++i) {
    arguments.push_back(std::nextafter(arguments[i], 0.0L));
    arguments.push_back(std::nextafter(arguments[i], HUGE_VALL));
  }
  for (const Function f : {Function::kSin, Function::kCos}) {
    for (const long double a : arguments) {
      for (const long double x : {a, -a}) {
        if (std::isinf(x)) continue;
        const long double ours = Ours(f, x);
        EXPECT_LE(UlpError(ours, Exact(f, x)), 1.0) << NameOf(f) << "(" << Show(x) << ") = " << Show(ours);
      }
    }
  }

  // the exponential near 0, near the overflow threshold ln(LDBL_MAX) = 11356.5234062941439495 and near the
  // underflows: below -11355.1 the result is subnormal, below -11399.5 it rounds to 0
  const long double exponents[] = {0.0L,
                                   0x1p-16445L,
                                   1e-30L,
                                   0x1p-66L,
                                   0x1p-65L,
                                   1e-10L,
                                   0.3465L,
                                   0.3466L,
                                   0.5L,
                                   1.0L,
                                   0.693147180559945309417L,
                                   10.0L,
                                   100.0L,
                                   1000.0L,
                                   11356.0L,
                                   11356.5234062941439L,
                                   11356.52340629414394949L,
                                   -11355.0L,
                                   -11355.2L,
                                   -11370.0L,
                                   -11390.0L,
                                   -11398.0L,
                                   -11399.0L,
                                   -11399.4L,
                                   -11399.49L,
                                   -11399.5L,
                                   -11400.0L,
                                   -708.4L,
                                   -745.2L,
                                   88.7L,
                                   -87.3L};
  for (const long double a : exponents) {
    for (const long double x : {a, -a, std::nextafter(a, HUGE_VALL), std::nextafter(a, -HUGE_VALL)}) {
      const long double ours = Ours(Function::kExp, x);
      EXPECT_LE(UlpError(ours, Exact(Function::kExp, x)), 1.0) << "Exp(" << Show(x) << ") = " << Show(ours);
    }
  }
}

// A sweep of pseudo-random arguments from one fixed starting state (std::mt19937_64 gives the same numbers
// everywhere) over the exponent ranges: the angles that projections meet, from tiny to a few turns, and then
// every binade up to the largest. It prints the largest error it saw, which must stay within one unit in the
// last place.
TEST(ExtendedMathTest, ASweepOfArgumentsIsWithinOneUlp) {
  std::mt19937_64 random(20261216);
  const auto argument = [&random](int least_exponent, int greatest_exponent) {
    const std::uint64_t mantissa = random() | (std::uint64_t{1} << 63);
    const int exponent =
        least_exponent + static_cast<int>(random() % (greatest_exponent - least_exponent + 1));
    const long double x = std::ldexp(static_cast<long double>(mantissa), exponent - 63);
    return (random() & 1) != 0 ? -x : x;
  };
  struct Range {
    Function function;
    int least_exponent, greatest_exponent;
    int count;
  } ranges[] = {
      {Function::kSin, -40, 4, 80000},   {Function::kCos, -40, 4, 80000},   {Function::kSin, 5, 16383, 20000},
      {Function::kCos, 5, 16383, 20000}, {Function::kExp, -70, 13, 100000},
  };
  const auto check = [](Function f, long double x, double& worst, long double& worst_x) {
    const double error = UlpError(Ours(f, x), Exact(f, x));
    if (error > worst) {
      worst = error;
      worst_x = x;
    }
  };
  for (const Range& range : ranges) {
    double worst = 0;
    long double worst_x = 0;
    for (int i = 0; i < range.count; ++i) {
      long double x = argument(range.least_exponent, range.greatest_exponent);
      if (range.function == Function::kExp && std::fabs(x) > 11356.0L) x = std::fmod(x, 11356.0L);
      check(range.function, x, worst, worst_x);
    }
    std::printf("%s, 2^%d to 2^%d: %d arguments, largest error %.3f ulp at %s\n", NameOf(range.function),
                range.least_exponent, range.greatest_exponent, range.count, worst, Show(worst_x).c_str());
    EXPECT_LE(worst, 1.0) << NameOf(range.function) << "(" << Show(worst_x) << ")";
  }
  // the exponential's subnormal results, rounded twice (to 64 bits, then to the subnormal's spacing)
  double worst = 0;
  long double worst_x = 0;
  for (int i = 0; i < 20000; ++i) {
    const long double unit = static_cast<long double>(random() >> 11) * 0x1p-53L;  // in [0, 1)
    check(Function::kExp, -11355.0L - 45.0L * unit, worst, worst_x);
  }
  std::printf("Exp, -11400 to -11355: 20000 arguments, largest error %.3f ulp at %s\n", worst,
              Show(worst_x).c_str());
  EXPECT_LE(worst, 1.0) << "Exp(" << Show(worst_x) << ")";
}

TEST(ExtendedMathTest, SpecialValuesAndTheirFlags) {
  constexpr int kErrors = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
  const long double inf = HUGE_VALL;
  const long double nan = std::nanl("");
  const struct {
    const char* name;
    long double (*op)(long double);
    long double x;
    long double expected;  // NaN: a NaN
    int flags;             // of kErrors and FE_UNDERFLOW
  } cases[] = {
      {"Sin(+inf)", math::Sin, inf, nan, FE_INVALID},
      {"Sin(-inf)", math::Sin, -inf, nan, FE_INVALID},
      {"Cos(+inf)", math::Cos, inf, nan, FE_INVALID},
      {"Cos(-inf)", math::Cos, -inf, nan, FE_INVALID},
      {"Sin(NaN)", math::Sin, nan, nan, 0},
      {"Cos(NaN)", math::Cos, nan, nan, 0},
      {"Exp(NaN)", math::Exp, nan, nan, 0},
      {"Sin(+0)", math::Sin, 0.0L, 0.0L, 0},
      {"Sin(-0)", math::Sin, -0.0L, -0.0L, 0},
      {"Cos(-0)", math::Cos, -0.0L, 1.0L, 0},
      {"Exp(-0)", math::Exp, -0.0L, 1.0L, 0},
      {"Sin(LDBL_MAX)", math::Sin, LDBL_MAX, static_cast<long double>(sinq(LDBL_MAX)), 0},
      {"Exp(+inf)", math::Exp, inf, inf, 0},
      {"Exp(-inf)", math::Exp, -inf, 0.0L, 0},
      {"Exp(11357)", math::Exp, 11357.0L, inf, FE_OVERFLOW},
      {"Exp(1e4000)", math::Exp, 1e4000L, inf, FE_OVERFLOW},
      {"Exp(-11401)", math::Exp, -11401.0L, 0.0L, FE_UNDERFLOW},
      {"Exp(-1e4000)", math::Exp, -1e4000L, 0.0L, FE_UNDERFLOW},
  };
  for (const auto& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const long double result = Opaque(c.op(Opaque(c.x)));
    const int raised = std::fetestexcept(kErrors | FE_UNDERFLOW);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(result)) << c.name << " = " << Show(result);
    } else {
      EXPECT_EQ(result, c.expected) << c.name;
      EXPECT_EQ(std::signbit(result), std::signbit(c.expected)) << c.name;
    }
    EXPECT_EQ(raised, c.flags) << c.name;
  }
}

// The largest finite result raises nothing, the first infinite one the overflow (found with the reference:
// the long doubles nearest ln(LDBL_MAX)); a subnormal result raises nothing that fp::Check reports.
TEST(ExtendedMathTest, ExpOverflowsExactlyWhereTheResultIsInfinite) {
  long double last_finite = static_cast<long double>(logq(LDBL_MAX));
  while (std::isinf(static_cast<long double>(expq(last_finite))))
    last_finite = std::nextafter(last_finite, 0.0L);
  while (!std::isinf(static_cast<long double>(expq(std::nextafter(last_finite, HUGE_VALL)))))
    last_finite = std::nextafter(last_finite, HUGE_VALL);
  std::feclearexcept(FE_ALL_EXCEPT);
  const long double big = Opaque(math::Exp(Opaque(last_finite)));
  EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW)) << Show(big);
  EXPECT_EQ(big, static_cast<long double>(expq(last_finite)));
  const long double beyond = Opaque(math::Exp(Opaque(std::nextafter(last_finite, HUGE_VALL))));
  EXPECT_TRUE(std::fetestexcept(FE_OVERFLOW)) << Show(beyond);
  EXPECT_TRUE(std::isinf(beyond));
  std::feclearexcept(FE_ALL_EXCEPT);
  const long double subnormal = Opaque(math::Exp(Opaque(-11380.0L)));
  EXPECT_GT(subnormal, 0.0L);
  EXPECT_LT(subnormal, LDBL_MIN);
  EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW));
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace quorvel
