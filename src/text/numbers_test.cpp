#include "text/numbers.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "support/test_support.h"

namespace text {
namespace {

using support::errorNumberOf;

// A conversion result: the value, or the number of the error raised instead.
struct Outcome {
  int64_t value = 0;
  int error = -1;
};
constexpr Outcome raises(int error) { return Outcome{0, error}; }

Outcome roundOutcome(Real x) {
  Outcome outcome;
  outcome.error = errorNumberOf([&] { outcome.value = roundToInt16(x); });
  return outcome;
}

TEST(RenderInt, BlankOrMinusThenDigits) {
  struct Case {
    int64_t value;
    std::string_view text;
  };
  const Case cases[] = {
      {0, " 0"},
      {7, " 7"},
      {100, " 100"},
      {-5, "-5"},
      {32767, " 32767"},
      {-32768, "-32768"},
      {10, " 10"},
      {-1, "-1"},
      {std::numeric_limits<int64_t>::max(), " 9223372036854775807"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, renderInt(c.value)) << "value: " << c.value;
}

TEST(ParseNumber, ThreeByteTextsAndTheirRounding) {
  struct Case {
    std::string_view text;
    double value;
    Outcome rounded;
  };
  const Case cases[] = {
      {"12)", 12, {12}}, {"7) ", 7, {7}},         {" 5)", 5, {5}},     {"1 2", 12, {12}},
      {"abc", 0, {0}},   {"-3)", -3, {-3}},       {"+5)", 5, {5}},     {"--5", 0, {0}},
      {"1,2", 1, {1}},   {"1E2", 100, {100}},     {"1d2", 100, {100}}, {"1e)", 1, {1}},
      {"E5)", 0, {0}},   {"1E5", 1e5, raises(6)}, {"&H1", 1, {1}},     {"&hF", 15, {15}},
      {"&17", 15, {15}}, {"& 1", 0, {0}},         {"0.5", 0.5, {0}},   {"1.5", 1.5, {2}},
      {"2.5", 2.5, {2}}, {"3.5", 3.5, {4}},       {"-.5", -0.5, {0}},  {"1.2", 1.2, {1}},
      {"5%)", 5, {5}},   {"5 %", 5, {5}},         {"", 0, {0}},
  };
  for (const Case& c : cases) {
    double value = -99;
    ASSERT_EQ(-1, errorNumberOf([&] { value = parseNumber(c.text); }))
        << "text: '" << c.text << "'";
    EXPECT_EQ(c.value, value) << "text: '" << c.text << "'";
    const Outcome rounded = roundOutcome(value);
    EXPECT_EQ(c.rounded.error, rounded.error) << "text: '" << c.text << "'";
    EXPECT_EQ(c.rounded.value, rounded.value) << "text: '" << c.text << "'";
  }
}

TEST(ParseNumber, DecimalForms) {
  struct Case {
    std::string_view text;
    double value;
  };
  const Case cases[] = {
      // Blanks, tabs, line feeds and carriage returns vanish inside a decimal number.
      {" \t\n1\r2", 12},
      {"1 . 5", 1.5},
      {"- 5", -5},
      {"1 e 2", 100},
      {"\r7", 7},
      // Exponents: either letter, either case, an optional sign, missing digits mean 0.
      {"1E-2", 0.01},
      {"1E+2", 100},
      {"2.5D-1", 0.25},
      {"1E", 1},
      {"1E-", 1},
      {"1E2E3", 100},
      {"1.5E2.", 150},
      // A second point is left over after a digit and ends an empty number.
      {"1.2.3", 1.2},
      {"..5", 0},
      {".", 0},
      // No non-zero digit: zero whatever the sign and exponent.
      {"-0", 0},
      {"-0.000E99999", 0},
      {"000120", 120},
      {"0.0500", 0.05},
      // Correct rounding of long digit strings (the first lies halfway, ties go to even).
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740993.0000000001", 9007199254740994.0},
      {"0.1", 0.1},
      {"1.7976931348623157E308", DBL_MAX},
      {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
      // Far too small is zero, not an error.
      {"1E-400", 0},
      {"1E-99999999999999999999999", 0},
      {"0E99999999999999999999999", 0},
      // Type marks that fit.
      {"5!", 5},
      {"2.5#", 2.5},
      {"32767%", 32767},
      {"-32768%", -32768},
      {"2147483647&", 2147483647.0},
      {"-2147483648&", -2147483648.0},
      {"1..%", 1},
  };
  for (const Case& c : cases) {
    double value = -99;
    ASSERT_EQ(-1, errorNumberOf([&] { value = parseNumber(c.text); }))
        << "text: '" << c.text << "'";
    EXPECT_EQ(c.value, value) << "text: '" << c.text << "'";
    if (c.value == 0) {
      EXPECT_FALSE(std::signbit(value)) << "text: '" << c.text << "'";
    }
  }
}

TEST(ParseNumber, RadixForms) {
  struct Case {
    std::string_view text;
    double value;
  };
  const Case cases[] = {
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 65536},
      {"&HFFFF&", 65535},
      {"&o17", 15},
      {"&O777", 511},
      {"&8", 0},
      {"&1A", 1},
      {"&HZ", 0},
      {"&H-1", -1},
      {"&H+1F", 31},
      {"&H7FFFFFFF", 2147483647.0},
      {"&H100000000", 0},
      {"&H 1", 0},
      {"&HFFFF%", -1},
      {"&%", 0},
      {"&", 0},
      {"  &H10", 16},
  };
  for (const Case& c : cases) {
    double value = -99;
    ASSERT_EQ(-1, errorNumberOf([&] { value = parseNumber(c.text); }))
        << "text: '" << c.text << "'";
    EXPECT_EQ(c.value, value) << "text: '" << c.text << "'";
  }
}

TEST(ParseNumber, RefusesUnfittingMarksAndHugeMagnitudes) {
  struct Case {
    std::string_view text;
    int error;
  };
  const Case cases[] = {
      {".5%", 13},
      {"%) ", 13},
      {"1.&", 13},
      {"32768%", 13},
      {"-32769%", 13},
      {"2147483648&", 13},
      {"1E2%", 13},
      {"..%", 13},
      {"- %", 13},
      {"&H10000%", 13},
      {"\r&H1", 13},
      {"1E309", 6},
      {"-1E309", 6},
      {"1.8E308", 6},
      {"1E99999999999999999999999", 6},
      {"100000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
       6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error, errorNumberOf([&] { parseNumber(c.text); })) << "text: '" << c.text << "'";
  }
}

Real floorOfPercentRoundTrip(int64_t k) {
  const Real hundred = intToReal(100);
  return floorReal(realMultiply(realDivide(intToReal(k), hundred), hundred));
}

TEST(RealArithmetic, FloorOfHundredthsTimesHundredIsExtendedPrecision) {
  for (int64_t k = 0; k <= 100; ++k) {
    const int64_t expected = k == 53 ? 52 : k == 59 ? 58 : k;
    EXPECT_EQ(intToReal(expected), floorOfPercentRoundTrip(k)) << "k: " << k;
  }
  EXPECT_EQ(FE_TONEAREST, std::fegetround());
}

TEST(RealArithmetic, RoundsToNearestEvenInTheExtendedFormat) {
  const Real one = intToReal(1);
  const Real ulpHalf = std::ldexp(one, -64);  // half the spacing of reals just above 1
  EXPECT_EQ(one, realAdd(one, ulpHalf));
  const Real odd = one + std::ldexp(one, -63);
  EXPECT_EQ(one + std::ldexp(one, -62), realAdd(odd, ulpHalf));
  EXPECT_EQ(one, realSubtract(intToReal(3), intToReal(2)));
  EXPECT_EQ(intToReal(6), realMultiply(intToReal(2), intToReal(3)));
  const int64_t big = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(one, realSubtract(intToReal(big), intToReal(big - 1)));
}

TEST(RealArithmetic, DivisionByZeroOverflowAndUnderflow) {
  const Real biggest = std::numeric_limits<Real>::max();
  const Real tiniest = std::numeric_limits<Real>::min();
  EXPECT_EQ(6, errorNumberOf([] { realDivide(0, 0); }));
  EXPECT_EQ(11, errorNumberOf([] { realDivide(1, 0); }));
  EXPECT_EQ(11, errorNumberOf([] { realDivide(-7, 0); }));
  EXPECT_EQ(6, errorNumberOf([&] { realMultiply(biggest, 2); }));
  EXPECT_EQ(6, errorNumberOf([&] { realAdd(biggest, biggest); }));
  EXPECT_EQ(6, errorNumberOf([&] { realSubtract(-biggest, biggest); }));
  EXPECT_EQ(6, errorNumberOf([&] { realDivide(biggest, tiniest); }));
  Real underflow = -1;
  EXPECT_EQ(-1, errorNumberOf([&] { underflow = realMultiply(tiniest, tiniest); }));
  EXPECT_EQ(0, underflow);
  EXPECT_EQ(-1, errorNumberOf([&] { realDivide(0, 5); }));
}

TEST(FloorReal, GoesTowardMinusInfinity) {
  struct Case {
    Real x;
    Real floor;
  };
  const Case cases[] = {{-0.5L, -1}, {52.99L, 52}, {3, 3},
                        {-3, -3},    {0.999L, 0},  {-32768.5L, -32769}};
  for (const Case& c : cases) EXPECT_EQ(c.floor, floorReal(c.x)) << "x: " << c.x;
  EXPECT_EQ(FE_TONEAREST, std::fegetround());
}

TEST(RoundToInt, NearestWithTiesToEvenAndRangeChecks) {
  struct Case {
    Real x;
    Outcome rounded;
  };
  const Case cases16[] = {
      {0.5L, {0}},         {1.5L, {2}},           {2.5L, {2}},
      {-1.5L, {-2}},       {-0.5L, {0}},          {-2.5L, {-2}},
      {0.49L, {0}},        {2.51L, {3}},          {32767.49L, {32767}},
      {32766.5L, {32766}}, {32767.5L, raises(6)}, {-32768.5L, {-32768}},
      {-32769, raises(6)}, {1e30L, raises(6)},    {-32768.51L, raises(6)},
  };
  for (const Case& c : cases16) {
    const Outcome rounded = roundOutcome(c.x);
    EXPECT_EQ(c.rounded.error, rounded.error) << "x: " << c.x;
    EXPECT_EQ(c.rounded.value, rounded.value) << "x: " << c.x;
  }
  const Case cases32[] = {
      {1.5L, {2}},
      {2.5L, {2}},
      {-2.5L, {-2}},
      {2147483646.5L, {2147483646}},
      {2147483647.5L, raises(6)},
      {-2147483648.5L, {-2147483648LL}},
      {-2147483649.0L, raises(6)},
  };
  for (const Case& c : cases32) {
    Outcome rounded;
    rounded.error = errorNumberOf([&] { rounded.value = roundToInt32(c.x); });
    EXPECT_EQ(c.rounded.error, rounded.error) << "x: " << c.x;
    EXPECT_EQ(c.rounded.value, rounded.value) << "x: " << c.x;
  }
}

TEST(RoundToInt, TiesGoToEvenWhateverTheRoundingDirection) {
  ASSERT_EQ(0, std::fesetround(FE_UPWARD));
  const int64_t up = roundToInt16(2.5L);
  const int64_t down = roundToInt16(-1.5L);
  ASSERT_EQ(0, std::fesetround(FE_TONEAREST));
  EXPECT_EQ(2, up);
  EXPECT_EQ(-2, down);
}

TEST(CompareInt32, SignedOrdering) {
  EXPECT_EQ(-1, compareInt32(1, 2));
  EXPECT_EQ(0, compareInt32(2, 2));
  EXPECT_EQ(1, compareInt32(3, 2));
  EXPECT_EQ(-1, compareInt32(-2147483648LL, 2147483647));
  EXPECT_EQ(1, compareInt32(0, -1));
}

}  // namespace
}  // namespace text
