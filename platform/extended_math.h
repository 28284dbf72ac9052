// The square root, logarithm, exponential, sine and cosine in extended precision with the floating-point
// flags that IEEE 754 and the C standard give them, whichever C library runs underneath: a root or logarithm
// of a negative number raises the invalid operation, the logarithm of 0 the division by zero, an exponential
// beyond the range the overflow, the sine or cosine of an infinity the invalid operation (and a NaN); a NaN
// goes through unchanged. Projections and conversions call these, never the C library's, so that fp::Check
// sees the same faults on both systems.
//
// Sin, Cos and Exp are Quorvel's own, the same code on Linux and Windows (the C libraries' long double
// versions differ in the last bits, and some by far more near multiples of pi/2), each within one unit in the
// last place of the exact result for every long double: Sin and Cos reduce any finite argument exactly
// enough, up to the largest long double; Exp gives the infinity with the overflow above ln(LDBL_MAX), and
// subnormals or 0 below the normal range as IEEE arithmetic rounds them. Exp(+inf) is +inf and Exp(-inf) is
// 0, without flags. Sqrt and Log are the C library's, whose long double versions agree on both systems.
#pragma once

namespace quorvel::math {

long double Sqrt(long double x) noexcept;
long double Log(long double x) noexcept;
long double Exp(long double x) noexcept;
long double Sin(long double x) noexcept;
long double Cos(long double x) noexcept;

}  // namespace quorvel::math
