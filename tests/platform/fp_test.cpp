#include "platform/fp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/extended_math.h"
#include "platform/thread.h"

namespace quorvel {
namespace {

using fp::Opaque;

// Each operation is fed with values the compiler cannot see, as the projections are fed from image headers.
TEST(FloatingPointErrorTest, EachFaultRaisesItsError) {
  const struct {
    const char* name;
    std::function<long double()> op;
    const char* message;
  } cases[] = {
      {"square root of -1", [] { return math::Sqrt(Opaque(-1.0L)); }, "Invalid floating point operation"},
      {"0 / 0", [] { return Opaque(0.0L) / Opaque(0.0L); }, "Invalid floating point operation"},
      {"logarithm of -1", [] { return math::Log(Opaque(-1.0L)); }, "Invalid floating point operation"},
      {"1 / 0", [] { return Opaque(1.0L) / Opaque(0.0L); }, "Floating point division by zero"},
      {"logarithm of 0", [] { return math::Log(Opaque(0.0L)); }, "Floating point division by zero"},
      {"overflowing product", [] { return Opaque(1e4000L) * Opaque(1e4000L); }, "Floating point overflow"},
      {"overflowing exponential", [] { return math::Exp(Opaque(20000.0L)); }, "Floating point overflow"},
  };
  for (const auto& c : cases) {
    fp::Clear();
    try {
      fp::Checked(c.op());
      ADD_FAILURE() << c.name << " raised nothing";
    } catch (const FloatingPointError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
    // The error is reported once: the flags are clean afterwards.
    EXPECT_NO_THROW(fp::Check()) << c.name;
  }
}

TEST(FloatingPointErrorTest, UnderflowAndInexactAreNoErrors) {
  fp::Clear();
  const long double tiny = fp::Checked(Opaque(1e-4000L) * Opaque(1e-4000L));
  EXPECT_EQ(tiny, 0.0L);
  EXPECT_NO_THROW(fp::Checked(Opaque(1.0L) / Opaque(3.0L)));
}

TEST(FloatingPointErrorTest, AnEarlierFaultIsReportedAtTheNextCheck) {
  fp::Clear();
  const long double broken = math::Sqrt(Opaque(-2.0L));
  const long double later = Opaque(broken) + 1.0L;
  EXPECT_THROW(fp::Checked(later), InvalidOperationError);
  fp::Clear();
  EXPECT_NO_THROW(fp::Checked(Opaque(2.0L) * 2.0L));
}

// A library's arithmetic inside leaves its own flags; afterwards exactly the earlier ones are set, and the
// exceptions stay masked: inexact results (1/3) go on without a trap.
TEST(FloatingPointErrorTest, KeptFlagsAreTheOnlyFlagsAfterwards) {
  fp::Clear();
  (void)Opaque(Opaque(1e4000L) * Opaque(1e4000L));  // overflow, before
  {
    const fp::KeptFlags kept;
    fp::Clear();
    (void)Opaque(Opaque(1.0L) / Opaque(0.0L));  // division by zero, inside
    (void)Opaque(Opaque(1.0) / Opaque(3.0));
  }
  EXPECT_EQ(Opaque(Opaque(1.0) / Opaque(3.0)), 1.0 / 3.0);
  EXPECT_THROW(fp::Check(), OverflowError);
  EXPECT_NO_THROW(fp::Check());
}

// 1/3 rounded to a 64-bit mantissa; at 53 bits (where Windows may start a thread) it ends ...5555p-2.
TEST(ExtendedPrecisionTest, TheProgramAndEveryThreadItStartsComputeWithSixtyFourBits) {
  constexpr long double kThirdIn64Bits = 0x1.5555555555555556p-2L;
  const auto third = [] { return Opaque(1.0L) / Opaque(3.0L); };
  fp::UseExtendedPrecision();
  EXPECT_EQ(fp::PrecisionControl(), 3);
  EXPECT_EQ(third(), kThirdIn64Bits);

  int control = -1;
  long double in_thread = 0.0L;
  StartThread([&] {
    control = fp::PrecisionControl();
    in_thread = third();
  }).join();
  EXPECT_EQ(control, 3);
  EXPECT_EQ(in_thread, kThirdIn64Bits);
}

}  // namespace
}  // namespace quorvel
