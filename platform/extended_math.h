// The square root, logarithm and exponential in extended precision with the floating-point flags that IEEE
// 754 and the C standard give them, whichever C library computes them: a root or logarithm of a negative
// number raises the invalid operation, the logarithm of 0 the division by zero, an exponential beyond the
// range the overflow. The GNU C library raises them itself; MinGW-w64's returns the NaN or the infinity
// without a flag, which would let a failing point through on Windows. Projections and conversions call these,
// never the C library's, so that fp::Check sees the same faults on both systems.
#pragma once

namespace quorvel::math {

long double Sqrt(long double x) noexcept;
long double Log(long double x) noexcept;
long double Exp(long double x) noexcept;

}  // namespace quorvel::math
