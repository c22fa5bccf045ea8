#include "analysis/area_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"
#include "text/numbers.h"

namespace analysis {
namespace {

using support::errorNumberOf;

// The area number or the error, as one comparable value.
struct Reading {
  int64_t area = 0;
  int error = -1;
  bool operator==(const Reading&) const = default;
};

Reading readingOf(const text::ParsedInteger& parsed) {
  if (parsed.error) return {.area = 0, .error = parsed.error->number};
  return {.area = parsed.value, .error = -1};
}

TEST(AreaNumberOf, EqualsTheNumericParseOnEveryShortText) {
  // Every text of up to 3 bytes over bytes that start, continue, end or break numbers.
  const std::string alphabet = std::string("0123456789 \t\n\r.+-eEdD&hHoO%!#)(xA,") + '\0' + '\xff';
  std::vector<std::string> texts = {""};
  for (const char a : alphabet) {
    texts.push_back({a});
    for (const char b : alphabet) {
      texts.push_back({a, b});
      for (const char c : alphabet) texts.push_back({a, b, c});
    }
  }
  for (const std::string& text : texts) {
    Reading plain;
    plain.error = errorNumberOf([&] { plain.area = text::roundToInt16(text::parseNumber(text)); });
    const Reading fast = readingOf(areaNumberOf(text));
    ASSERT_EQ(plain, fast) << "number text '" << text << "'";
  }
}

TEST(PlainAreaNumber, TakesPlainDigitsAndDeclinesTheRest) {
  struct Case {
    std::string_view bytes;  // the number text, then the bytes after it
    size_t length;           // of the number text
    int64_t area;            // -1: left to the numeric parse
  };
  const Case cases[] = {
      {"7) x", 3, 7},
      {"12)x", 3, 12},
      {"123x", 3, 123},
      {"1234", 3, 123},  // 123 with 999 areas or fewer, declined with more
      {"9990", 3, 999},
      {"09)x", 3, 9},
      {"1)\r\n", 3, 1},
      {std::string_view("5\0\0\0", 4), 1, 5},  // padded with NULs
      {std::string_view("12\0\0", 4), 2, 12},
      {"12\r\n", 2, -1},  // digits ended by a CR after a shorter text
      {"1\r\n(", 3, -1},  // a text that runs on past its line's CR
      {"2.5)", 3, -1},
      {"1 2)", 3, -1},
      {" 12)", 3, -1},
      {"&H1)", 3, -1},
      {"1E2)", 3, -1},
      {"5%))", 3, -1},
      {")12)", 3, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.area, plainAreaNumber(c.bytes.substr(0, c.length), false))
        << "number text '" << c.bytes.substr(0, c.length) << "'";
    // With numbers that run on, only 3 digits followed by a fourth are declined.
    const bool fourDigits = c.bytes.size() >= 4 && c.length == 3 && isDigit(c.bytes[0]) &&
                            isDigit(c.bytes[1]) && isDigit(c.bytes[2]) && isDigit(c.bytes[3]);
    EXPECT_EQ(fourDigits ? -1 : c.area, plainAreaNumber(c.bytes.substr(0, c.length), true))
        << "number text '" << c.bytes.substr(0, c.length) << "' running on";
  }
}

TEST(PlainAreaNumber, AgreesWithTheNumericParseWheneverItTakesAText) {
  // Every text of up to 3 bytes, followed by each byte that is no digit.
  const std::string alphabet = std::string("0123456789 \t\n\r.+-eEdD&hH%!#)(x") + '\0';
  const std::string followers = std::string(")\r\n .x", 6) + '\0';
  std::vector<std::string> texts = {""};
  for (const char a : alphabet) {
    texts.push_back({a});
    for (const char b : alphabet) {
      texts.push_back({a, b});
      for (const char c : alphabet) texts.push_back({a, b, c});
    }
  }
  int taken = 0;
  for (const std::string& text : texts) {
    for (const char follower : followers) {
      const std::string bytes = text + std::string(4, follower);
      const int64_t plain = plainAreaNumber(std::string_view(bytes).substr(0, text.size()), false);
      if (plain == -1) continue;
      taken += 1;
      Reading parsed;
      parsed.error =
          errorNumberOf([&] { parsed.area = text::roundToInt16(text::parseNumber(text)); });
      ASSERT_EQ((Reading{plain, -1}), parsed) << "number text '" << text << "'";
    }
  }
  EXPECT_GT(taken, 1000);
}

TEST(PlainAreaNumber, ReadsATextRunningPastItsLineAsItsOwnText) {
  // The fast scan reads the 3 bytes after a marker up to a later CR; where its line ends sooner,
  // the plain reading must decline or give the value of the text that ends at the line's CR.
  const std::string alphabet = "0123456789\r\n )x.";
  int pastTheLine = 0;  // taken texts whose line ends within their 3 bytes
  for (const char a : alphabet) {
    for (const char b : alphabet) {
      for (const char c : alphabet) {
        const std::string bytes = std::string("(AREA ") + a + b + c + "\r\n";
        if (bytes.find("\n\r") != std::string::npos) continue;  // a CR that ends no line
        const size_t lineEnd = bytes.find('\r');
        const size_t laterCr = bytes.size() - 2;
        const int64_t plain = plainAreaNumber(numberTextAt(bytes.data(), 0, laterCr, false), false);
        if (plain == -1) continue;
        const Reading exact =
            readingOf(areaNumberOf(numberTextAt(bytes.data(), 0, lineEnd, false)));
        EXPECT_EQ((Reading{plain, -1}), exact) << "bytes after the marker '" << a << b << c << "'";
        pastTheLine += lineEnd < laterCr ? 1 : 0;
      }
    }
  }
  EXPECT_GT(pastTheLine, 10);
}

TEST(AreaNumberOf, ErrorsQuoteTheTextAsRead) {
  struct Case {
    std::string_view text;
    int number;
    std::string reason;
  };
  const Case cases[] = {
      {"1E9", 6, "area number \"1E9\" out of range"},
      {"-1E6", 6, "area number \"-1E6\" out of range"},
      {"%)", 13, "area number \"%)\" has a type mark that does not fit it"},
      {"1.&", 13, "area number \"1.&\" has a type mark that does not fit it"},
  };
  for (const Case& c : cases) {
    const text::ParsedInteger parsed = areaNumberOf(c.text);
    ASSERT_TRUE(parsed.error.has_value()) << c.text;
    EXPECT_EQ(c.number, parsed.error->number) << c.text;
    EXPECT_EQ(c.reason, parsed.error->reason) << c.text;
    EXPECT_EQ(0, parsed.error->line) << c.text;  // the pass that read the text knows its line
  }
}

TEST(IsMarker, FourLettersInAnyCaseAndABlank) {
  struct Case {
    const char* bytes;
    bool marker;
  };
  const Case cases[] = {
      {"(AREA ", true},
      {"(area ", true},
      {"(aReA ", true},
      {"(AREA\t", false},
      {"(AREA1", false},
      {"[AREA ", false},
      {"(ARE  ", false},
      {"(AR\xc5"
       "A ",
       false},
      {"(\xc1REA ", false},
      {"(AREA\xa0", false},
      {" AREA ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.marker, isMarker(c.bytes)) << c.bytes;
}

TEST(TallyLine, CountsEveryMarkerInItsRow) {
  ScanState state;
  state.downloads.resize(501);
  EXPECT_TRUE(tallyLine("(AREA 1) (area 2)(AREA (AREA 3) (AREA 999) (AREA -4) (AREA", 1, &state));
  EXPECT_EQ(6, state.totalDownloads);
  EXPECT_EQ(1, state.downloads[0]);  // the number text "(AR"
  EXPECT_EQ(1, state.downloads[1]);
  EXPECT_EQ(1, state.downloads[2]);
  EXPECT_EQ(1, state.downloads[3]);
  int64_t inRows = 0;
  for (const int64_t downloads : state.downloads) inRows += downloads;
  EXPECT_EQ(4, inRows);
}

// Past 32767 areas a run-on number counts as areas past 999 do; with fewer it is out of range.
TEST(TallyLine, NumbersPast32767CountWhenThatManyAreasAreConfigured) {
  ScanState state;
  state.areaCount = 40000;
  state.downloads.resize(40002);
  EXPECT_TRUE(
      tallyLine("(AREA 32768) (AREA 39999) (AREA 40001) (AREA 40002) (AREA 1234567890123456789012)",
                1, &state));
  EXPECT_EQ(5, state.totalDownloads);
  EXPECT_EQ(1, state.downloads[32768]);
  EXPECT_EQ(1, state.downloads[39999]);
  EXPECT_EQ(1, state.downloads[40001]);  // the row past the areas, as ever
  ScanState fewer;
  fewer.areaCount = 32767;
  fewer.downloads.resize(32769);
  fewer.path = "log";
  EXPECT_FALSE(tallyLine("(AREA 32768)", 7, &fewer));
  ASSERT_TRUE(fewer.numberError.has_value());
  EXPECT_EQ(6, fewer.numberError->number);
  EXPECT_EQ(7, fewer.numberError->line);
  EXPECT_EQ("log", fewer.numberError->path);
  EXPECT_EQ("area number \"32768\" out of range", fewer.numberError->reason);
}

}  // namespace
}  // namespace analysis
