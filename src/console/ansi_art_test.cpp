#include "console/ansi_art.h"

#include <gtest/gtest.h>

#include <string>

#include "support/styled_pieces.h"

namespace console {
namespace {

using support::kClear;
using support::kLineEnd;
using support::text;

TEST(SgrSequence, ThePcColoursInTheOrderOfSgr) {
  struct Case {
    int foreground;
    int background;
    const char* sequence;
  };
  const Case cases[] = {
      {15, 1, "\x1b[0;1;37;44m"},  // @1F@: bright white on blue
      {0, 0, "\x1b[0;30;40m"},    {1, 0, "\x1b[0;34;40m"}, {2, 0, "\x1b[0;32;40m"},
      {3, 0, "\x1b[0;36;40m"},    {4, 0, "\x1b[0;31;40m"}, {5, 0, "\x1b[0;35;40m"},
      {6, 0, "\x1b[0;33;40m"},    {7, 0, "\x1b[0;37;40m"}, {8, 0, "\x1b[0;1;30;40m"},
      {14, 1, "\x1b[0;1;33;44m"}, {7, 4, "\x1b[0;37;41m"}, {7, 6, "\x1b[0;37;43m"},
      {7, 12, "\x1b[0;37;41m"},  // a bright background as its base colour
      {7, 15, "\x1b[0;37;47m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.sequence, sgrSequence(c.foreground, c.background))
        << c.foreground << " on " << c.background;
  }
}

TEST(AnsiArt, PiecesClearsAndTheSauceRecord) {
  AnsiArt art;
  std::string file;
  art.add({text("plain "), kClear, text("ab\xcd", 15, 1), text("c", 15, 1), kLineEnd,
           text("x\x1b[2J\x07\x7fy", 7, 0), kLineEnd, kLineEnd},
          &file);
  art.finish("ranked.bbs", "20270104", &file);
  const std::string body =
      "plain \x1b[2J\x1b[1;1H\x1b[0;1;37;44mab\xcd"
      "c\r\n\x1b[0;37;40mx?[2J??y\r\n\r\n\x1b[0m";
  ASSERT_EQ(body.size() + 1 + 128, file.size());
  EXPECT_EQ(body, file.substr(0, body.size()));
  EXPECT_EQ('\x1a', file[body.size()]);
  const std::string sauce = file.substr(body.size() + 1);
  EXPECT_EQ("SAUCE00", sauce.substr(0, 7));
  EXPECT_EQ("ranked.bbs" + std::string(25, ' '), sauce.substr(7, 35));
  EXPECT_EQ(std::string(40, ' '), sauce.substr(42, 40));  // author and group
  EXPECT_EQ("20270104", sauce.substr(82, 8));
  EXPECT_EQ(std::string({static_cast<char>(body.size()), 0, 0, 0}), sauce.substr(90, 4));
  EXPECT_EQ(std::string("\x01\x01\x50\x00\x03\x00", 6),
            sauce.substr(94, 6));  // 80 columns, 3 lines
  EXPECT_EQ(std::string(28, '\0'), sauce.substr(100));
}

TEST(SauceRecord, ATitleCutOrMadePrintable) {
  const std::string record = sauceRecord(std::string(40, 'n') + "x", "20270104", 1, 1);
  EXPECT_EQ(128u, record.size());
  EXPECT_EQ(std::string(35, 'n'), record.substr(7, 35));
  EXPECT_EQ("b??s" + std::string(31, ' '),
            sauceRecord("b\xc3\x1bs", "20270104", 0, 0).substr(7, 35))
      << "bytes outside printable ASCII are ?";
}

}  // namespace
}  // namespace console
