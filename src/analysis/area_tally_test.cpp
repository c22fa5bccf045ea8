#include "analysis/area_tally.h"

#include <gtest/gtest.h>

#include <string>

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
    Reading fast;
    fast.error = errorNumberOf([&] { fast.area = areaNumberOf(text); });
    ASSERT_EQ(plain, fast) << "number text '" << text << "'";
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
  analysis::RunState state;
  tallyLine("(AREA 1) (area 2)(AREA (AREA 3) (AREA 999) (AREA -4) (AREA", &state);
  EXPECT_EQ(6, state.totalDownloads);
  EXPECT_EQ(1, state.areas.rows[0].downloads);  // the number text "(AR"
  EXPECT_EQ(1, state.areas.rows[1].downloads);
  EXPECT_EQ(1, state.areas.rows[2].downloads);
  EXPECT_EQ(1, state.areas.rows[3].downloads);
  int64_t inRows = 0;
  for (const analysis::AreaEntry& row : state.areas.rows) inRows += row.downloads;
  EXPECT_EQ(4, inRows);
}

}  // namespace
}  // namespace analysis
