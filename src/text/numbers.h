// Decimal rendering, the numeric parse, real arithmetic in the 80-bit extended format and its
// conversions to integers. Every failure raises a numbered RunError: 6 overflow, 11 division
// by zero, 13 a type mark that does not fit its number, 14 out of memory.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "text/text_ops.h"

namespace text {

// Reals are x86 extended precision: a 64-bit significand, rounded to nearest, ties to even.
using Real = long double;
static_assert(std::numeric_limits<Real>::digits == 64, "reals need the 80-bit extended format");

// A blank (not negative) or "-", then the digits without leading zeros: 0 is " 0", -5 is "-5".
Text renderInt(int64_t value);

// The longest number at the start of s (decimal with blanks ignored inside, or the &H / &O / &
// radix forms), 0 when there is none. Raises 6 beyond the double range, 13 for an unfitting type
// mark (% or &).
double parseNumber(std::string_view s);

Real intToReal(int64_t value);
// The four operations rounded to the extended format; 6 on overflow or 0 / 0, 11 on x / 0.
Real realAdd(Real a, Real b);
Real realSubtract(Real a, Real b);
Real realMultiply(Real a, Real b);
Real realDivide(Real a, Real b);
// The greatest integer not above x.
Real floorReal(Real x);
// Nearest integer, ties to even; 6 outside -32768..32767 (resp. the 32-bit range).
int64_t roundToInt16(Real x);
int64_t roundToInt32(Real x);
// -1, 0 or 1 for a < b, a == b, a > b.
int compareInt32(int64_t a, int64_t b);

}  // namespace text
