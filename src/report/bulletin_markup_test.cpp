#include "report/bulletin_markup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/styled_pieces.h"

namespace report {
namespace {

using console::StyledText;
using support::kClear;
using support::kLineEnd;
using support::text;

struct Case {
  const char* name;
  std::string bytes;
  StyledText pieces;
};

std::vector<Case> markupCases() {
  return {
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
      {"a clear cut short", "@CLS", {text("@CLS")}},
      {"a CR before a code", "\r@1F@\nx", {kLineEnd, text("\nx", 15, 1)}},
      {"at signs in a row", "@@@1F@@x", {text("@@"), text("@x", 15, 1)}},
  };
}

TEST(ParseMarkup, CodesLineEndsAndText) {
  for (const Case& c : markupCases()) EXPECT_EQ(c.pieces, parseMarkup(c.bytes)) << c.name;
}

// The pieces a reader hands on for `bytes` given in blocks of the sizes `cuts` names in turn
// (the last size repeated), neighbouring text in the same colours joined as parseMarkup joins it.
StyledText readInBlocks(std::string_view bytes, const std::vector<size_t>& cuts,
                        size_t* longestPiece = nullptr) {
  StyledText pieces;
  MarkupReader reader([&](const console::StyledPiece& piece) {
    if (longestPiece != nullptr) *longestPiece = std::max(*longestPiece, piece.codes.size());
    if (piece.kind == console::StyledPiece::Kind::text && !pieces.empty() &&
        pieces.back().kind == piece.kind && pieces.back().foreground == piece.foreground &&
        pieces.back().background == piece.background) {
      pieces.back().codes += piece.codes;
    } else {
      pieces.push_back(piece);
    }
  });
  for (size_t at = 0, cut = 0; at < bytes.size(); cut = std::min(cut + 1, cuts.size() - 1)) {
    const size_t size = std::min(cuts[cut], bytes.size() - at);
    reader.read(bytes.substr(at, size));
    at += size;
  }
  reader.finish();
  return pieces;
}

TEST(MarkupReader, EveryCutOfABlockGivesThePiecesOfTheWhole) {
  for (const Case& c : markupCases()) {
    EXPECT_EQ(c.pieces, readInBlocks(c.bytes, {1})) << c.name << ", a byte at a time";
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      EXPECT_EQ(c.pieces, readInBlocks(c.bytes, {cut, c.bytes.size()}))
          << c.name << ", cut after " << cut;
      EXPECT_EQ(c.pieces, readInBlocks(c.bytes, {cut, 1, 2, c.bytes.size()}))
          << c.name << ", cut after " << cut << " then in small blocks";
    }
  }
}

TEST(MarkupReader, ALineWithoutEndComesOutABlockAtATime) {
  // A megabyte of one line, codes cut across blocks everywhere: no piece holds more than a
  // block, and the colour codes still take effect.
  std::string line;
  while (line.size() < (1 << 20)) line += "@1F@abc@07@de@";
  size_t longest = 0;
  const StyledText pieces = readInBlocks(line, {4093}, &longest);
  EXPECT_LE(longest, 4093u);
  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(text("abc", 15, 1), pieces.front());
  EXPECT_EQ(parseMarkup(line), pieces);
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
