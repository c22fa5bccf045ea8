/*
 * Checks the text operations at the edges of their ranges: counts around 0 and 32767, codes around
 * 0 and 255, and texts that are empty or all blanks. A refusal is compared by its error number,
 * which errorNumberOf takes from the call.
 */
#include "text/text_ops.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace text {
namespace {

using support::errorNumberOf;

TEST(LeftPart, KeepsTheWholeTextWhenAskedForMore) {
  EXPECT_EQ("abc", leftPart("abc", 24));
  EXPECT_EQ("", leftPart("abc", 0));
  EXPECT_EQ("ab", leftPart("abc", 2));
  EXPECT_EQ(5, errorNumberOf([] { leftPart("abc", -1); }));
}

TEST(FillTexts, CountsFromZeroAndRefusesNegatives) {
  EXPECT_EQ("", blanks(0));
  EXPECT_EQ("   ", blanks(3));
  EXPECT_EQ(std::string(4, '\xC4'), repeatChar(4, 196));
  EXPECT_EQ(5, errorNumberOf([] { blanks(-1); }));
  EXPECT_EQ(5, errorNumberOf([] { repeatChar(32768, 65); }));
  EXPECT_EQ(32767, textLength(blanks(32767)));
}

TEST(ConcatText, StopsAtTheLongestText) {
  const Text full = blanks(32767);
  const Text shorter = blanks(32766);
  // 32767 + 1 is one byte too many, while 32766 + 1 just fits.
  EXPECT_EQ(5, errorNumberOf([&] { concatText(full, "x"); }));
  EXPECT_EQ(32767, textLength(concatText(shorter, "x")));
  // The explicit lengths keep the zero byte, where a plain literal would end.
  EXPECT_EQ(Text("ab\0c", 4), concatText("ab", Text("\0c", 2)));
}

TEST(UpperCaseAndEquality, OnlyAsciiLettersFold) {
  EXPECT_EQ("\x82", upperCase("\x82"));
  EXPECT_EQ("(AREA 7{", upperCase("(aReA 7{"));
  EXPECT_TRUE(textEquals("(AREA ", upperCase("(area ")));
  EXPECT_FALSE(textEquals("(AREA ", "(area "));
  EXPECT_FALSE(textEquals("a", "a "));
  EXPECT_TRUE(textEquals("", ""));
}

TEST(Trim, RemovesByte32Only) {
  EXPECT_EQ("a\t", trimTrailing("a\t"));
  // The tab ends the trim after two blanks, so the blank at the end stays.
  EXPECT_EQ("\ta ", trimLeading("  \ta "));
  EXPECT_EQ("  a", trimTrailing("  a  "));
  EXPECT_EQ("", trimLeading("    "));
  EXPECT_EQ("", trimTrailing("    "));
}

TEST(CharFromCode, CoversEveryByte) {
  EXPECT_EQ(Text(1, '\0'), charFromCode(0));
  EXPECT_EQ("\xFF", charFromCode(255));
  EXPECT_EQ(5, errorNumberOf([] { charFromCode(256); }));
  EXPECT_EQ(5, errorNumberOf([] { charFromCode(-1); }));
}

}  // namespace
}  // namespace text
