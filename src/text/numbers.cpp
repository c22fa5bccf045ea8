#include "text/numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <new>
#include <string>
#include <system_error>

#include "text/run_error.h"

namespace text {
namespace {

// Bytes that a decimal number skips wherever they stand.
bool isIgnoredInDecimal(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents this far out already lie well beyond the double range either way.
constexpr int64_t kExponentLimit = int64_t{1} << 40;

// What a number leaves for its type mark: is it an integer, and if so its value.
struct ParsedNumber {
  double value = 0;
  bool integral = false;
  size_t end = 0;  // index of the byte after the number (and after ignored bytes)
};

size_t skipIgnored(std::string_view s, size_t at) {
  while (at < s.size() && isIgnoredInDecimal(s[at])) ++at;
  return at;
}

// The decimal value 0.<digits> x 10^scale rounded to a double; `digits` starts with a non-zero
// digit. Overflow raises 6; a value too small for a double comes out as zero of its sign.
double decimalToDouble(bool negative, const std::string& digits, int64_t scale) {
  const double zero = negative ? -0.0 : 0.0;
  if (scale > 400) text::raiseError(text::kOverflow);
  if (scale < -400) return zero;
  std::string clean;
  try {
    clean.reserve(digits.size() + 12);
    if (negative) clean.push_back('-');
    clean.append("0.");
    clean.append(digits);
    clean.push_back('e');
    clean.append(std::to_string(scale));
  } catch (const std::bad_alloc&) {
    text::raiseError(text::kOutOfStringSpace);
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // A magnitude of at least 1 can only have gone out of range at the top.
    if (scale >= 1) text::raiseError(text::kOverflow);
    return zero;
  }
  if (ec != std::errc() || !std::isfinite(value)) text::raiseError(text::kOverflow);
  return value;
}

ParsedNumber parseDecimal(std::string_view s, size_t at) {
  ParsedNumber parsed;
  at = skipIgnored(s, at);
  bool negative = false;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    negative = s[at] == '-';
    at = skipIgnored(s, at + 1);
  }

  // Significant digits (leading zeros dropped) and the power of ten of the first one's place.
  std::string digits;
  int64_t scale = 0;
  bool anyDigit = false;
  bool point = false;
  bool exponentLetter = false;
  bool secondPoint = false;
  for (; at < s.size(); at = skipIgnored(s, at + 1)) {
    const char c = s[at];
    if (isDigit(c)) {
      anyDigit = true;
      if (c != '0' || !digits.empty()) {
        try {
          digits.push_back(c);
        } catch (const std::bad_alloc&) {
          text::raiseError(text::kOutOfStringSpace);
        }
        if (!point) ++scale;
      } else if (point) {
        --scale;
      }
    } else if (c == '.') {
      if (!point) {
        point = true;
        continue;
      }
      // A second point ends the number; it belongs to it only while no digit has come.
      secondPoint = true;
      if (!anyDigit) at = skipIgnored(s, at + 1);
      break;
    } else {
      break;
    }
  }

  int64_t exponent = 0;
  if (!secondPoint && at < s.size() &&
      (s[at] == 'E' || s[at] == 'e' || s[at] == 'D' || s[at] == 'd')) {
    exponentLetter = true;
    at = skipIgnored(s, at + 1);
    bool negativeExponent = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
      negativeExponent = s[at] == '-';
      at = skipIgnored(s, at + 1);
    }
    for (; at < s.size() && isDigit(s[at]); at = skipIgnored(s, at + 1)) {
      if (exponent < kExponentLimit) exponent = exponent * 10 + (s[at] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }

  parsed.end = at;
  parsed.integral = anyDigit && !point && !exponentLetter;
  if (digits.empty()) return parsed;  // zero, never minus zero
  // Trailing zeros change nothing but the length of the text handed on.
  const size_t lastNonZero = digits.find_last_not_of('0');
  digits.resize(lastNonZero + 1);
  parsed.value = decimalToDouble(negative, digits, scale + exponent);
  return parsed;
}

// The digit value of c in radices up to 36, or 36 when c is no digit.
int radixDigit(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 36;
}

// `at` is the index of the byte after "&".
ParsedNumber parseRadix(std::string_view s, size_t at) {
  uint32_t radix = 8;
  if (at < s.size() && (s[at] == 'H' || s[at] == 'h')) {
    radix = 16;
    ++at;
  } else if (at < s.size() && (s[at] == 'O' || s[at] == 'o')) {
    ++at;
  }
  bool negative = false;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    negative = s[at] == '-';
    ++at;
  }
  // Unsigned accumulation wraps modulo 2^32 when the digits do not fit.
  uint32_t magnitude = 0;
  for (; at < s.size(); ++at) {
    const int digit = radixDigit(s[at]);
    if (static_cast<uint32_t>(digit) >= radix) break;
    magnitude = magnitude * radix + static_cast<uint32_t>(digit);
  }
  const uint32_t bits = negative ? 0u - magnitude : magnitude;
  int64_t value = static_cast<int32_t>(bits);
  const bool longMark = at < s.size() && s[at] == '&';
  if (!longMark && value > 32767 && value <= 65535) value -= 65536;

  ParsedNumber parsed;
  parsed.value = static_cast<double>(value);
  parsed.integral = true;
  parsed.end = at;
  return parsed;
}

bool fitsBetween(double value, double low, double high) { return value >= low && value <= high; }

[[noreturn]] void raiseOverflow() { text::raiseError(text::kOverflow); }

// A positive value: a 64-bit significand with its top bit set, times 2^exponent.
struct Extended {
  uint64_t significand = 0;
  int exponent = 0;
};

// The significand rounded to nearest, ties to even, given the bit after it and whether any bit
// beyond that one is set.
Extended roundedToNearest(uint64_t significand, int exponent, bool roundBit, bool sticky) {
  if (roundBit && (sticky || (significand & 1) != 0)) {
    significand += 1;
    if (significand == 0) {  // carried out of the top: 2^64 is 2^63 x 2
      significand = uint64_t{1} << 63;
      exponent += 1;
    }
  }
  return {significand, exponent};
}

// part / whole rounded to the extended format, for 0 < part, 0 < whole, both below 2^63. Long
// division one quotient bit at a time, from the weight 2^62 down: the remainder stays below
// whole, so doubling it never leaves 64 bits. The first set bit and the 63 after it are the
// significand, the next one the rounding bit; what remains tells whether the rest is zero.
Extended extendedQuotient(uint64_t part, uint64_t whole) {
  uint64_t remainder = 0;
  uint64_t significand = 0;
  int bits = 0;
  for (int weight = 62;; --weight) {
    remainder = remainder * 2 + (weight >= 0 ? (part >> weight) & 1 : 0);
    const bool bit = remainder >= whole;
    if (bit) remainder -= whole;
    if (bits == 64) return roundedToNearest(significand, weight + 1, bit, remainder != 0);
    if (bits > 0 || bit) {
      significand = significand * 2 + (bit ? 1 : 0);
      bits += 1;
    }
  }
}

// x * 100 rounded to the extended format. The exact product has 70 or 71 bits: it is taken in
// two 64-bit words from the two 32-bit halves of the significand.
Extended extendedTimesHundred(Extended x) {
  const uint64_t low = (x.significand & 0xFFFFFFFFu) * 100;  // below 2^39
  const uint64_t high = (x.significand >> 32) * 100;         // below 2^39
  const uint64_t productLow = low + (high << 32);
  const uint64_t productHigh = (high >> 32) + (productLow < low ? 1 : 0);  // 2^5 to 2^7 - 1
  // 6 or 7, the significand's top bit being set; never below 1, so no shift reaches 64.
  const int shift = std::max(1, static_cast<int>(std::bit_width(productHigh)));
  const uint64_t significand = productHigh << (64 - shift) | productLow >> shift;
  const bool roundBit = ((productLow >> (shift - 1)) & 1) != 0;
  const bool sticky = (productLow & ((uint64_t{1} << (shift - 1)) - 1)) != 0;
  return roundedToNearest(significand, x.exponent + shift, roundBit, sticky);
}

int64_t roundToRange(Real x, Real low, Real high) {
  if (!std::isfinite(x)) raiseOverflow();
  // Nearest integer with ties to even, whatever the current rounding direction; the fraction
  // x - floor(x) is exact in any binary format.
  Real rounded = std::floor(x);
  const Real fraction = x - rounded;
  const Real half = 0.5;
  if (fraction > half || (fraction == half && std::fmod(rounded, Real{2}) != 0)) rounded += 1;
  if (!(rounded >= low && rounded <= high)) raiseOverflow();
  return static_cast<int64_t>(rounded);
}

}  // namespace

Text renderInt(int64_t value) {
  // The magnitude in unsigned arithmetic, so that the most negative value has one too.
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[24];
  char* end = digits + sizeof digits;
  char* first = end;
  uint64_t rest = magnitude;
  do {
    *--first = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  *--first = value < 0 ? '-' : ' ';
  try {
    return Text(first, end);
  } catch (const std::bad_alloc&) {
    text::raiseError(text::kOutOfStringSpace);
  }
}

double parseNumber(std::string_view s) {
  size_t at = 0;
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n')) ++at;
  const ParsedNumber parsed =
      at < s.size() && s[at] == '&' ? parseRadix(s, at + 1) : parseDecimal(s, at);
  if (parsed.end < s.size()) {
    const char mark = s[parsed.end];
    if (mark == '%' && !(parsed.integral && fitsBetween(parsed.value, -32768.0, 32767.0))) {
      text::raiseError(text::kTypeMismatch);
    }
    if (mark == '&' &&
        !(parsed.integral && fitsBetween(parsed.value, -2147483648.0, 2147483647.0))) {
      text::raiseError(text::kTypeMismatch);
    }
  }
  return parsed.value;
}

ParsedInteger parseInteger16(std::string_view s) {
  try {
    return {.value = roundToInt16(parseNumber(s)), .error = std::nullopt};
  } catch (const RunError& error) {
    return {.value = 0, .error = error};
  }
}

int64_t floorPercent(int64_t part, int64_t whole) {
  if (part <= 0) return 0;
  const Extended percent = extendedTimesHundred(
      extendedQuotient(static_cast<uint64_t>(part), static_cast<uint64_t>(whole)));
  // At most 100, so the exponent is below -56: the integer part is the significand shifted.
  return percent.exponent <= -64 ? 0
                                 : static_cast<int64_t>(percent.significand >> -percent.exponent);
}

int64_t roundToInt16(Real x) { return roundToRange(x, -32768, 32767); }

int64_t roundToInt32(Real x) { return roundToRange(x, -2147483648.0, 2147483647); }

int compareInt32(int64_t a, int64_t b) { return (a > b) - (a < b); }

}  // namespace text
