#include "analysis/marker.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace analysis {
namespace {

TEST(IsMarkerAt, TheMarkerWhollyWithinItsLine) {
  struct Case {
    std::string_view bytes;
    size_t at;
    size_t lineEnd;
    bool marker;
  };
  const Case cases[] = {
      {"x(AREA 5)", 1, 9, true},
      {"x(AREA ", 1, 7, true},      // the blank is the line's last byte
      {"x(AREA \r", 1, 7, true},    // ... before its CR
      {"x(AREA\r 5", 1, 6, false},  // the CR ends the line before the blank
      {"x(AREA 5)", 1, 6, false},   // a line end before the blank
      {"(area 5)\r(AREA 6", 0, 8, true},
      {"(AREA 5)\r(AREA 6", 9, 16, true},
      {"(AREA 5)\r(AREA 6", 9, 8, false},  // past lineEnd: never looked at
      {"(AREA5)", 0, 7, false},
      {"(AREB 5)", 0, 8, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.marker, isMarkerAt(c.bytes.data(), c.at, c.lineEnd))
        << "'" << c.bytes << "' at " << c.at << " line end " << c.lineEnd;
  }
}

TEST(NumberTextAt, UpToThreeBytesBeforeTheLineEnd) {
  struct Case {
    std::string_view bytes;
    size_t lineEnd;
    std::string_view text;
  };
  const Case cases[] = {
      {"(AREA 12) ok", 12, "12)"}, {"(AREA 1234)", 11, "123"}, {"(AREA 7)\r\n", 8, "7)"},
      {"(AREA 7\r\n", 7, "7"},     {"(AREA \r\n", 6, ""},      {"(AREA 5", 7, "5"},
      {"(AREA \n\r5", 9, "\n\r5"},  // a CR kept after an LF is text of the line
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(isMarkerAt(c.bytes.data(), 0, c.lineEnd)) << c.bytes;
    EXPECT_EQ(c.text, numberTextAt(c.bytes.data(), 0, c.lineEnd, false)) << "'" << c.bytes << "'";
  }
}

TEST(NumberTextAt, PastThreeDigitsOnABoardOfMoreThan999Areas) {
  EXPECT_FALSE(numbersRunOn(999));
  EXPECT_TRUE(numbersRunOn(1000));
  struct Case {
    std::string_view bytes;
    size_t lineEnd;
    std::string_view text;   // with 999 areas or fewer
    std::string_view runOn;  // with more
  };
  const Case cases[] = {
      {"(AREA 1234)", 11, "123", "1234"},
      {"(AREA 1000) x", 13, "100", "1000"},
      {"(AREA 999)", 10, "999", "999"},
      {"(AREA 0012345678)", 17, "001", "0012345678"},
      {"(AREA 12345", 11, "123", "12345"},           // digits up to the end of the line text
      {"(AREA 12345\r\n", 9, "123", "123"},          // and never past its line end
      {"(AREA 1234\r\n(AREA 5", 19, "123", "1234"},  // a later CR as the line end
      {"(AREA 12.5)", 11, "12.", "12."},             // only three digits run on
      {"(AREA 1 234)", 12, "1 2", "1 2"},
      {"(AREA 123E4)", 12, "123", "123"},  // digits alone, no exponent
      {"(AREA -1234)", 12, "-12", "-12"},
      {"(AREA 12\r\n", 10, "12\r", "12\r"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(isMarkerAt(c.bytes.data(), 0, c.lineEnd)) << c.bytes;
    EXPECT_EQ(c.text, numberTextAt(c.bytes.data(), 0, c.lineEnd, false)) << "'" << c.bytes << "'";
    EXPECT_EQ(c.runOn, numberTextAt(c.bytes.data(), 0, c.lineEnd, true)) << "'" << c.bytes << "'";
  }
}

}  // namespace
}  // namespace analysis
