// A plain model of the numeric parse, written independently of the system's, for the fuzz
// targets to compare against. Decimal values are rounded to the nearest double (strtod), at any
// length. Where the system's behaviour is left open (digits that overflow the radix form, the
// sign of a value that underflows to zero) the model says so instead of guessing.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

struct ModelNumber {
  double value = 0;
  int error = 0;           // 0, 6 or 13
  bool valueOpen = false;  // any finite value will do
  bool errorOpen = false;  // 0, 6 or 13 will do
  int otherError = -1;     // a second error number that is as right as `error`
  bool decimalForm = false;
};

namespace detail {

inline bool ignoredInDecimal(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 99;
}

// The error of type mark `mark` after a number; `integer` says whether it counts as one.
inline int typeMarkError(int mark, bool integer, double value, bool valueKnown) {
  if (mark == '%') {
    if (!integer) return 13;
    if (valueKnown && (value < -32768 || value > 32767)) return 13;
  }
  if (mark == '&') {
    if (!integer) return 13;
    if (valueKnown && (value < -2147483648.0 || value > 2147483647.0)) return 13;
  }
  return 0;
}

inline ModelNumber radixForm(std::string_view s, size_t at) {
  ModelNumber result;
  ++at;  // the "&"
  int radix = 8;
  if (at < s.size() && (s[at] == 'H' || s[at] == 'h')) {
    radix = 16;
    ++at;
  } else if (at < s.size() && (s[at] == 'O' || s[at] == 'o')) {
    ++at;
  }
  bool negative = false;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
  int64_t magnitude = 0;
  bool overflow = false;
  while (at < s.size() && digitValue(s[at]) < radix) {
    magnitude = magnitude * radix + digitValue(s[at++]);
    if (magnitude > 0x7fffffff) {
      overflow = true;
      magnitude = 0x7fffffff;
    }
  }
  const int after = at < s.size() ? static_cast<unsigned char>(s[at]) : -1;
  if (overflow) {
    result.valueOpen = true;
    if (after == '%' || after == '&') result.errorOpen = true;
    return result;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (after != '&' && value >= 0 && value <= 65535) value = static_cast<int16_t>(value);
  result.value = static_cast<double>(value);
  result.error = typeMarkError(after, true, result.value, true);
  return result;
}

inline ModelNumber decimalForm(std::string_view s, size_t at) {
  ModelNumber result;
  result.decimalForm = true;
  auto skipIgnored = [&] {
    while (at < s.size() && ignoredInDecimal(s[at])) ++at;
  };
  skipIgnored();
  bool negative = false;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
  std::string digits;
  size_t digitsBeforePoint = 0;
  bool point = false;
  bool ended = false;
  for (;;) {
    skipIgnored();
    if (at < s.size() && isDigit(s[at])) {
      digits.push_back(s[at++]);
      continue;
    }
    if (at < s.size() && s[at] == '.') {
      if (!point) {
        point = true;
        digitsBeforePoint = digits.size();
        ++at;
        continue;
      }
      if (digits.empty()) ++at;  // a second point before any digit still belongs
      ended = true;
    }
    break;
  }
  if (!point) digitsBeforePoint = digits.size();
  bool exponentLetter = false;
  int64_t exponent = 0;
  if (!ended) {
    skipIgnored();
    if (at < s.size() && (s[at] == 'E' || s[at] == 'e' || s[at] == 'D' || s[at] == 'd')) {
      exponentLetter = true;
      ++at;
      skipIgnored();
      bool exponentNegative = false;
      if (at < s.size() && (s[at] == '+' || s[at] == '-')) exponentNegative = s[at++] == '-';
      for (;;) {
        skipIgnored();
        if (at >= s.size() || !isDigit(s[at])) break;
        if (exponent < 100000000) exponent = exponent * 10 + (s[at] - '0');
        ++at;
      }
      if (exponentNegative) exponent = -exponent;
    }
  }
  skipIgnored();
  const int mark = at < s.size() ? static_cast<unsigned char>(s[at]) : -1;
  const bool integer = !point && !exponentLetter && !digits.empty();

  const size_t firstNonZero = digits.find_first_not_of('0');
  if (firstNonZero == std::string::npos) {
    result.value = 0;
    result.error = typeMarkError(mark, integer, 0, true);
    return result;
  }
  // value = 0.<significant digits> x 10^scale
  const std::string significant = digits.substr(firstNonZero);
  const int64_t scale =
      exponent + static_cast<int64_t>(digitsBeforePoint) - static_cast<int64_t>(firstNonZero);
  const std::string written = "0." + significant + "e" + std::to_string(scale);
  errno = 0;
  const double magnitude = std::strtod(written.c_str(), nullptr);
  const int markError = typeMarkError(mark, integer, magnitude * (negative ? -1 : 1), true);
  if (std::isinf(magnitude)) {
    result.error = 6;
    result.valueOpen = true;
    if (markError != 0) result.otherError = markError;
    return result;
  }
  result.value = negative ? -magnitude : magnitude;
  // A value too small for any double comes out as a zero, of either sign.
  if (magnitude == 0) result.valueOpen = true;
  result.error = markError;
  return result;
}

}  // namespace detail

// The longest number at the start of `s`, the way the system's parse must read it.
inline ModelNumber modelParseNumber(std::string_view s) {
  size_t at = 0;
  while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n')) ++at;
  if (at < s.size() && s[at] == '&') return detail::radixForm(s, at);
  return detail::decimalForm(s, at);
}

}  // namespace fuzz
