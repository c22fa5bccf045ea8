#include "platforms/area_map.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "text/run_error.h"

namespace platforms {
namespace {

TEST(AreaMap, ReadsWhatItWrites) {
  const std::vector<AreaMapEntry> entries = {
      {1, "Main Files New Uploads"}, {3, "Games  Doom "}, {2, "x"}};
  const std::string text = areaMapText(entries);
  EXPECT_EQ("1 Main Files New Uploads\r\n3 Games  Doom \r\n2 x\r\n", text);
  const std::vector<AreaMapEntry> read = parseAreaMap(text, "qxvorn.map");
  ASSERT_EQ(3u, read.size());
  EXPECT_EQ(3, read[1].number);
  EXPECT_EQ("Games  Doom ", read[1].key);
  EXPECT_EQ(2u, parseAreaMap("1 a\n\n2 b", "qxvorn.map").size());
}

TEST(AreaMap, ALineItCannotTrustIsNamedByItsLine) {
  struct Case {
    std::string_view text;
    int64_t line;
  };
  const Case cases[] = {{"1 a\r\nb\r\n", 2},    {"x a\r\n", 1},        {"01 a\r\n", 1},
                        {"1 a\r\n1 b\r\n", 2},  {"1 a\r\n2 a\r\n", 2}, {" 1 a\r\n", 1},
                        {"1234567890 a\r\n", 1}};
  for (const Case& c : cases) {
    const text::RunError error = support::errorOf([&] { parseAreaMap(c.text, "qxvorn.map"); });
    EXPECT_EQ(text::kTypeMismatch, error.number) << "map: " << c.text;
    EXPECT_EQ(c.line, error.line) << "map: " << c.text;
  }
}

TEST(NumberAreas, AnAreaKeepsItsNumberAndNewOnesComeAfterEveryNumberUsed) {
  const std::vector<PlatformArea> areas = {{"a", "A"}, {"new1", "N1"}, {"c", "C"}, {"new2", ""}};
  const std::vector<AreaMapEntry> map = {{1, "a"}, {2, "gone"}, {3, "c"}};
  const AreaNumbering numbering = numberAreas(map, areas, /*configuredAreas=*/3);
  EXPECT_EQ((std::vector<int64_t>{1, 4, 3, 5}), numbering.numbers);
  ASSERT_EQ(2u, numbering.added.size());
  EXPECT_EQ(4, numbering.added[0].number);
  EXPECT_EQ("new2", numbering.added[1].key);
  // qxvorn.cfg with more areas than the map: the new ones follow them.
  EXPECT_EQ((std::vector<int64_t>{1, 7, 3, 8}), numberAreas(map, areas, 6).numbers);
  // The first import: the platform's order.
  EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4}), numberAreas({}, areas, 0).numbers);
}

}  // namespace
}  // namespace platforms
