/*
 * Compares whole lists of pieces, so text split or joined in the wrong place fails as a wrong
 * colour does. One table holds short inputs for single rules and their edges; a second test parses
 * a full table line with its frame and colour changes.
 */
#include "report/bulletin_markup.h"

#include <gtest/gtest.h>

#include <string>

#include "support/styled_pieces.h"

namespace report {
namespace {

using console::StyledText;
using support::kClear;
using support::kLineEnd;
using support::text;

TEST(ParseMarkup, CodesLineEndsAndText) {
  struct Case {
    const char* name;
    std::string bytes;
    StyledText pieces;
  };
  // text() takes the foreground first, the reverse of the code: "@1F@" gives 15, 1. The case with
  // a NUL passes the length 3, since std::string would otherwise end at the NUL.
  const Case cases[] = {
      {"nothing", "", {}},
      {"text in the terminal's colours", "plain", {text("plain")}},
      {"a colour code: background first", "@1F@ab", {text("ab", 15, 1)}},
      {"hex digits in lower case", "@1e@x", {text("x", 14, 1)}},
      {"a clear", "@CLS@@1F@x", {kClear, text("x", 15, 1)}},
      {"CR LF ends a line", "a\r\nb", {text("a"), kLineEnd, text("b")}},
      {"a lone CR ends a line", "a\rb", {text("a"), kLineEnd, text("b")}},
      {"a CR takes one LF only", "a\r\n\nb", {text("a"), kLineEnd, text("\nb")}},
      {"a lone LF is text", "a\nb", {text("a\nb")}},
      {"empty lines", "\r\n\r\n", {kLineEnd, kLineEnd}},
      {"CR CR LF", "\r\r\n", {kLineEnd, kLineEnd}},
      {"other markup as it is", "@USER@ @X1F", {text("@USER@ @X1F")}},
      {"an at sign before a code", "@@1F@x", {text("@"), text("x", 15, 1)}},
      {"not hex", "@1G@", {text("@1G@")}},
      {"a code cut short at the end", "x@1F", {text("x@1F")}},
      {"the clear in upper case only", "@cls@", {text("@cls@")}},
      {"colours stay over line ends and clears",
       "@17@a\r\nb@CLS@c",
       {text("a", 7, 1), kLineEnd, text("b", 7, 1), kClear, text("c", 7, 1)}},
      {"the same colours again join the piece", "@07@a@07@b", {text("ab", 7, 0)}},
      {"a code with nothing after it", "a@1F@", {text("a")}},
      {"control codes and NUL are text",
       std::string("\x01\0\x1a", 3),
       {text(std::string("\x01\0\x1a", 3))}},
      {"blink and bright backgrounds stay numbers", "@F0@x", {text("x", 0, 15)}},
  };
  // EXPECT_EQ lets the loop go on after a failure, and the name tells which case it was.
  for (const Case& c : cases) EXPECT_EQ(c.pieces, parseMarkup(c.bytes)) << c.name;
}

TEST(ParseMarkup, ALineOfABulletin) {
  const std::string line = "@01@\xB3  @07@Games                     53  (18%) @01@\xB3\r\n";
  // The blank before the second "@01@" still belongs to the piece in colour 7, as a code acts only
  // on what follows it.
  const StyledText expected = {text("\xB3  ", 1, 0),
                               text("Games                     53  (18%) ", 7, 0),
                               text("\xB3", 1, 0), kLineEnd};
  EXPECT_EQ(expected, parseMarkup(line));
}

}  // namespace
}  // namespace report
