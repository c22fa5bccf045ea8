#include "console/html_page.h"

#include <gtest/gtest.h>

#include <string>

#include "support/styled_pieces.h"

namespace console {
namespace {

using support::kClear;
using support::kLineEnd;
using support::text;

TEST(HtmlPage, TextEscapedInItsColoursAndEachLineEndALineFeed) {
  struct Case {
    const char* name;
    StyledText pieces;
    std::string grid;
  };
  const Case cases[] = {
      {"a coloured line",
       {text("a<b>&\"", 15, 1), kLineEnd},
       "<span class=\"f15 b1\">a&lt;b&gt;&amp;&quot;</span>\n"},
      {"the screen's own colours", {text("x")}, "<span>x</span>"},
      {"code page 437 as Unicode, control codes as their glyphs",
       {text("\xc9\xcd\x01\x7f", 7, 0)},
       "<span class=\"f7 b0\">\xe2\x95\x94\xe2\x95\x90\xe2\x98\xba\xe2\x8c\x82</span>"},
      {"a bright background as its base colour",
       {text("x", 0, 12)},
       "<span class=\"f0 b4\">x</span>"},
      {"a clear shows nothing", {text("a"), kClear, text("b")}, "<span>a</span><span>b</span>"},
      // A reader of the page drops a line feed right after <pre>.
      {"an empty first line", {kLineEnd, text("b")}, "\n\n<span>b</span>"},
      {"an empty first line after a clear", {kClear, kLineEnd}, "\n\n"},
  };
  for (const Case& c : cases) {
    HtmlPage page;
    std::string grid;
    page.add(c.pieces, &grid);
    EXPECT_EQ(c.grid, grid) << c.name;
  }
}

TEST(HtmlPage, TheStyleGivesTheColoursUsedAndThePolicyItsHash) {
  PageColours colours;
  colours.note(text("x", 15, 1));
  colours.note(text("y", 7, 9));
  const std::string style = pageStyle(colours);
  for (const char* rule :
       {".f15{color:#FFFFFF}", ".f7{color:#AAAAAA}", ".b1{background:#0000AA}"}) {
    EXPECT_NE(std::string::npos, style.find(rule)) << rule;
  }
  EXPECT_EQ(std::string::npos, style.find(".f0{")) << style;
  EXPECT_EQ(std::string::npos, style.find(".b9{")) << style;
  // No grey for the grid: no text comes in the screen's own colours.
  EXPECT_NE(std::string::npos, style.find("line-height:16px;}")) << style;
  // The hash of the empty text, as a policy names it.
  EXPECT_EQ("default-src 'none'; style-src 'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
            pagePolicy(""));
  const std::string page = HtmlPage::begin("a<b", colours);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n")) << page;
  EXPECT_NE(std::string::npos, page.find("<title>a&lt;b</title>")) << page;
  EXPECT_NE(std::string::npos, page.find("content=\"" + pagePolicy(style) + "\"")) << page;
  EXPECT_NE(std::string::npos, page.find("<style>" + style + "</style>")) << page;
  EXPECT_TRUE(page.ends_with("<pre>")) << page;
  EXPECT_EQ(16u, PageColours::all().foreground.count());
}

}  // namespace
}  // namespace console
