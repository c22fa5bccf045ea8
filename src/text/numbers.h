// Decimal rendering, the numeric parse, the share in whole percent as the 80-bit extended format
// computes it, and the conversions of reals to integers. Every failure raises a numbered
// RunError: 6 overflow, 13 a type mark that does not fit its number, 14 out of memory.
#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/run_error.h"
#include "text/text_ops.h"

namespace text {

// Reals are the x87 extended format (a 64-bit significand, rounded to nearest, ties to even)
// where long double is that format. Elsewhere they are doubles: the program hands the
// conversions below only parsed numbers (doubles) and the clock's reading (hundredths of a day
// over 100, then a float), which doubles hold or round alike (numbers_test.cpp, clock_test.cpp).
#if LDBL_MANT_DIG == 64
using Real = long double;
#else
using Real = double;
#endif

// A blank (not negative) or "-", then the digits without leading zeros: 0 is " 0", -5 is "-5".
Text renderInt(int64_t value);

// The longest number at the start of s (decimal with blanks ignored inside, or the &H / &O / &
// radix forms), 0 when there is none. Raises 6 beyond the double range, 13 for an unfitting type
// mark (% or &).
double parseNumber(std::string_view s);

// parseNumber, then roundToInt16, for a caller that goes on after a failure: the error is handed
// back (`error` set, `value` 0) rather than raised.
struct ParsedInteger {
  int64_t value = 0;
  std::optional<RunError> error;
};
ParsedInteger parseInteger16(std::string_view s);

// floor((part / whole) * 100) with the quotient and the product each rounded to the extended
// format, computed in 64-bit integers on every processor, for 0 <= part <= whole, 0 < whole: 53
// of 100 give 52, 29 of 100 give 29, as x87 arithmetic does and double arithmetic does not.
int64_t floorPercent(int64_t part, int64_t whole);
// Nearest integer, ties to even; 6 outside -32768..32767 (resp. the 32-bit range).
int64_t roundToInt16(Real x);
int64_t roundToInt32(Real x);
// -1, 0 or 1 for a < b, a == b, a > b.
int compareInt32(int64_t a, int64_t b);

}  // namespace text
