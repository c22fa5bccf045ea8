/*
 * Checks number rendering, number parsing, whole percentages, rounding to 16 and 32 bits and
 * integer comparison against tables of expected results. Calls that may raise go through
 * errorNumberOf, which gives -1 when nothing was raised, so a case can state a value or an error
 * number in one Outcome. Percentages are checked three ways: fixed cases, an exhaustive integer
 * formula, and, where long double has a 64-bit significand, the same sum done in that format. The
 * floating-point rounding direction is state shared by the tests, so the one that changes it sets
 * it back to nearest before its expectations.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "support/test_support.h"

namespace text {
namespace {

using support::errorNumberOf;

// A conversion result: the value, or the number of the error raised instead.
struct Outcome {
  int64_t value = 0;
  // The -1 matches errorNumberOf's answer for no error, so a case written {12} means "value 12,
  // nothing raised".
  int error = -1;
};
constexpr Outcome raises(int error) { return Outcome{0, error}; }

// When the rounding raises, the assignment inside the lambda never happens and value keeps its 0.
// That is why raises() also carries 0: both fields can then be compared without asking first
// whether an error was expected.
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
  // Zero takes the blank, like the positive numbers. The int64_t minimum is here because its
  // magnitude, 9223372036854775808, does not fit in int64_t, so negating the value to get at its
  // digits would overflow.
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
  // Parsing and rounding are separate stages with separate errors: "1E5" parses to 100000 without
  // complaint and only the step to 16 bits raises 6. Unreadable text such as "abc" is 0, not an
  // error. After a bare & the digits are octal, so "&17" is 1 * 8 + 7 = 15.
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
    // No case expects -99, so a result that was never assigned cannot pass for a parsed one.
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
  // The long digit strings turn on 9007199254740993 being 2^53 + 1, midway between the doubles
  // ending in 992 and 994. The tie goes to 992, but the tiny fraction in the next case lifts the
  // number past the middle, so it must give 994; a parser that drops late digits fails there.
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
    // Negative zero compares equal to 0, so the check above cannot tell them apart; the sign bit
    // shows whether "-0" came back as plain zero.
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
  // Up to four hex digits read as a signed 16-bit number, so FFFF is -1 and 8000 is -32768, while
  // 10000 is already 65536. A closing & keeps FFFF at 65535. A digit outside the radix ends the
  // number: "&8" is 0 and "&1A" is 1.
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
  // Error 13 means the type mark does not suit the number before it, either by range (32768%) or
  // by form (1E2%, though 100 would fit). Error 6 means the magnitude is beyond a double: 1.8E308
  // lies just above the largest, about 1.7977E308.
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

TEST(FloorPercent, SharesOfTheExtendedFormat) {
  // Where one rounded quotient times 100 falls just below its integer, or an exact tie rounds.
  struct Case {
    int64_t part;
    int64_t whole;
    int64_t percent;
  };
  // The odd results follow the ratio, not the operands: 106 of 200 is again 53 percent and gives
  // 52, as does the case scaled up near INT64_MAX. An exact 29 percent stays 29.
  const Case cases[] = {
      {53, 100, 52},
      {59, 100, 58},
      {29, 100, 29},
      {29, 50, 58},
      {57, 100, 57},
      {106, 200, 52},
      {1, 3, 33},
      {2, 3, 66},
      {0, 9, 0},
      {7, 7, 100},
      {1, 1'000'000'000, 0},
      {999'999'999, 1'000'000'000, 99},
      {1, INT64_MAX, 0},
      {INT64_MAX, INT64_MAX, 100},
      {INT64_MAX - 1, INT64_MAX, 99},
      {INT64_MAX / 100 * 53, INT64_MAX / 100 * 100, 52},
      {(int64_t{1} << 62) + 1, INT64_MAX, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.percent, floorPercent(c.part, c.whole)) << c.part << " of " << c.whole;
  }
}

TEST(FloorPercent, EveryShareOfSmallTotalsIsTheQuotientButFor53And59) {
  for (int64_t whole = 1; whole <= 600; ++whole) {
    for (int64_t part = 0; part <= whole; ++part) {
      int64_t wanted = 100 * part / whole;
      // Comparing products picks out only exact shares. For 106 of 200, 10600 equals 53 * 200, so
      // 53 becomes 52; 107 of 200 also truncates to 53 but is left alone.
      if (100 * part == 53 * whole || 100 * part == 59 * whole) wanted -= 1;
      ASSERT_EQ(wanted, floorPercent(part, whole)) << part << " of " << whole;
    }
  }
}

#if LDBL_MANT_DIG == 64
// The share in x87 arithmetic: each operation rounded to the 64-bit significand.
int64_t x87Percent(int64_t part, int64_t whole) {
  // A 64-bit significand holds any int64_t exactly, so rounding enters only at the division and at
  // the multiplication by 100.
  const long double quotient = static_cast<long double>(part) / static_cast<long double>(whole);
  return static_cast<int64_t>(std::floor(quotient * 100.0L));
}

TEST(FloorPercent, SameAsX87EverywhereUpTo2000AndOnRandomPairsUpTo2To63) {
  // The reference sum rounds in the current direction, so it is only a valid yardstick under
  // round-to-nearest.
  ASSERT_EQ(FE_TONEAREST, std::fegetround());
  int64_t differences = 0;
  for (int64_t whole = 1; whole <= 2000; ++whole) {
    for (int64_t part = 0; part <= whole; ++part) {
      // Counted rather than asserted pair by pair, so about two million comparisons end in a
      // single expectation.
      differences += floorPercent(part, whole) != x87Percent(part, whole) ? 1 : 0;
    }
  }
  EXPECT_EQ(0, differences);
  // The fixed seed makes a failing pair come up again on the next run.
  std::mt19937_64 random(21);
  const auto below = [&](uint64_t bound) { return static_cast<int64_t>(random() % bound); };
  for (int round = 0; round < 1'000'000; ++round) {
    // Wholes of every size; half the parts close to a whole percent of them, where the two
    // roundings decide.
    const int bits = 1 + round % 63;
    int64_t whole = 1 + below(uint64_t{1} << bits);
    // These rounds are odd, so the part is chosen near a whole percent below. With whole 1234 cut
    // to 1200 and a draw of 53, the part is 12 * 53 = 636, exactly 53 percent when the offset is
    // 0. The lower bound of 100 keeps the whole from becoming 0, a divisor.
    if (round % 4 == 3 && whole >= 100) whole -= whole % 100;  // exact whole percents too
    // The cast comes before the + 1 so that a whole of INT64_MAX does not overflow; the extra one
    // lets the part equal the whole.
    int64_t part = below(static_cast<uint64_t>(whole) + 1);
    if (round % 2 == 1) {
      const int64_t near = whole / 100 * below(101) + below(5) - 2;
      // The offset of -2 to 2 can step outside the range, for instance below 0 when the draw is 0.
      part = std::clamp<int64_t>(near, 0, whole);
    }
    ASSERT_EQ(x87Percent(part, whole), floorPercent(part, whole)) << part << " of " << whole;
  }
}

TEST(Reals, DoublesGiveTheClockReadingAsTheExtendedFormatDoes) {
  // Every hundredth of a day, over 100 and then to a float, as on processors without x87.
  for (int64_t hundredths = 0; hundredths < 8'640'000; ++hundredths) {
    // Both ways round twice, first the quotient and then the float, and the first rounding differs
    // in precision. The loop covers the 86400 * 100 hundredths of a day, so equality is shown for
    // each possible reading.
    const float extended = static_cast<float>(static_cast<long double>(hundredths) / 100.0L);
    const float plain = static_cast<float>(static_cast<double>(hundredths) / 100.0);
    ASSERT_EQ(extended, plain) << hundredths;
  }
}
#endif

TEST(RoundToInt, NearestWithTiesToEvenAndRangeChecks) {
  struct Case {
    Real x;
    Outcome rounded;
  };
  // The range is judged after rounding: 32767.5 ties to 32768 and raises, while -32768.5 ties to
  // the even -32768 and fits. -32768.51 is past the tie, becomes -32769 and raises.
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
    // roundOutcome calls only the 16-bit rounding, so the capture is written out here.
    Outcome rounded;
    rounded.error = errorNumberOf([&] { rounded.value = roundToInt32(c.x); });
    EXPECT_EQ(c.rounded.error, rounded.error) << "x: " << c.x;
    EXPECT_EQ(c.rounded.value, rounded.value) << "x: " << c.x;
  }
}

TEST(RoundToInt, TiesGoToEvenWhateverTheRoundingDirection) {
  // Under this direction a rounding that followed the current mode would give 3 for 2.5 and -1 for
  // -1.5. The results are stored and the direction restored before anything is expected, so later
  // tests run under round-to-nearest.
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
  // Comparing by 32-bit subtraction would fail here: the difference, -4294967295, wraps to 1 and
  // has the wrong sign.
  EXPECT_EQ(-1, compareInt32(-2147483648LL, 2147483647));
  EXPECT_EQ(1, compareInt32(0, -1));
}

}  // namespace
}  // namespace text
