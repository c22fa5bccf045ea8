#include "console/styled_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/styled_pieces.h"

namespace console {
namespace {

using support::kClear;
using support::kLineEnd;
using support::text;

// A terminal whose every string names itself, so that an expected text reads as what is sent.
TerminalStrings namedStrings(bool sixteenColours, bool utf8 = true) {
  TerminalStrings strings;
  strings.utf8 = utf8;
  strings.reset = "<reset>";
  strings.clear = "<clear>";
  strings.bold = "<bold>";
  strings.blink = "<blink>";
  // The two kinds of terminal differ in how bright colours come out: colour 14 is "<fg14>" on
  // sixteen colours, but on eight it is 14 & 7 = 6, "<fg6>", with "<bold>" added by colourStrings.
  strings.brightAsBold = !sixteenColours;
  for (int colour = 0; colour < 16; ++colour) {
    const int sent = sixteenColours ? colour : colour & 7;
    strings.foreground[static_cast<size_t>(colour)] = "<fg" + std::to_string(sent) + ">";
  }
  for (int colour = 0; colour < 8; ++colour) {
    strings.background[static_cast<size_t>(colour)] = "<bg" + std::to_string(colour) + ">";
  }
  strings.startLineDrawing = "<(>";
  strings.endLineDrawing = "<)>";
  strings.lineDrawing = "qqxxllkkmmjj";
  return strings;
}

const std::string kBox = "\xDA\xC4\xBF";  // the top of a single frame
// The same top in double lines, which have no letters of their own and share those of the single
// frame.
const std::string kDoubleBox = "\xC9\xCD\xBB";

TEST(PlainText, Utf8WithoutColoursAndNothingForAClear) {
  struct Case {
    const char* name;
    StyledText pieces;
    std::string written;
  };
  // Colours leave no trace in any of these, and codes below 32 become glyphs rather than control
  // bytes.
  const Case cases[] = {
      {"nothing", {}, ""},
      {"text in colours", {text("Games", 7, 0), text(" 53", 14, 1)}, "Games 53"},
      {"line ends", {text("a"), kLineEnd, kLineEnd, text("b")}, "a\n\nb"},
      {"a clear", {text("old"), kClear, text("new")}, "oldnew"},
      {"frames", {text(kBox), kLineEnd, text(kDoubleBox)}, "┌─┐\n╔═╗"},
      {"control codes are glyphs", {text(std::string("\x01\x07\x1b\x7f", 4))}, "☺•←⌂"},
      {"code 0 is a blank", {text(std::string(1, '\0'))}, " "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, plainText(c.pieces)) << c.name;
}

TEST(TerminalText, ColoursLineEndsAndClears) {
  struct Case {
    const char* name;
    StyledText pieces;
    bool sixteenColours;
    std::string written;
  };
  // Every expected text ends in "<reset>", even with no pieces. A further reset comes before a
  // line end, a clear or a new piece only when colours are in force, so the plain "a" is followed
  // directly by its line end.
  const Case cases[] = {
      {"nothing: the colours reset all the same", {}, true, "<reset>"},
      {"text before any colour", {text("ab")}, true, "ab<reset>"},
      {"bright on sixteen colours", {text("x", 14, 1)}, true, "<fg14><bg1>x<reset>"},
      {"bright as bold on eight", {text("x", 14, 1)}, false, "<bold><fg6><bg1>x<reset>"},
      {"a background of 8 to 15 as 0 to 7", {text("x", 7, 9)}, true, "<fg7><bg1>x<reset>"},
      {"each change of colours resets first",
       {text("a", 15, 1), text("b", 7, 0)},
       false,
       "<bold><fg7><bg1>a<reset><fg7><bg0>b<reset>"},
      {"a line end in the terminal's colours",
       {text("a", 1, 0), kLineEnd, text("b", 1, 0)},
       true,
       "<fg1><bg0>a<reset>\n<fg1><bg0>b<reset>"},
      {"a clear in the terminal's colours",
       {text("a", 1, 0), kClear, text("b")},
       true,
       "<fg1><bg0>a<reset><clear>b<reset>"},
      {"a line end without colours", {text("a"), kLineEnd}, true, "a\n<reset>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.written, terminalText(c.pieces, namedStrings(c.sixteenColours))) << c.name;
  }
}

TEST(TerminalText, ColourStringsBlinkFromSixteenOn) {
  const TerminalStrings strings = namedStrings(/*sixteenColours=*/false);
  // 20 is 16 + 4, so it blinks without bold.
  EXPECT_EQ("<blink><fg4><bg0>", colourStrings(20, 0, strings));
  // 31 is 16 + 8 + 7, which adds bold, and background 15 & 7 gives 7.
  EXPECT_EQ("<bold><blink><fg7><bg7>", colourStrings(31, 15, strings));
}

// Into a pipe: the PC colours as SGR sequences and nothing but those, a clear leaving nothing
// and frames drawn without a line-drawing set, in either locale.
TEST(SgrStrings, ColoursAsSgrAloneIntoAPipe) {
  struct Case {
    const char* name;
    StyledText pieces;
    bool utf8;
    bool colours;
    std::string written;
  };
  const Case cases[] = {
      {"PC blue on PC red: the terminal's 4 and 1",
       {text("x", 1, 4)},
       true,
       true,
       "\x1b[34m\x1b[41mx\x1b[0m"},
      {"bright colours 90 to 97, blinking 5",
       {text("x", 30, 7)},
       true,
       true,
       "\x1b[5m\x1b[93m\x1b[47mx\x1b[0m"},
      {"a clear leaves nothing",
       {text("a", 7, 0), kClear, text("b")},
       true,
       true,
       "\x1b[37m\x1b[40ma\x1b[0mb\x1b[0m"},
      {"frames in UTF-8", {text(kBox, 1, 0)}, true, true, "\x1b[34m\x1b[40m┌─┐\x1b[0m"},
      {"frames without UTF-8: no SI, no SO",
       {text(kBox, 1, 0)},
       false,
       true,
       "\x1b[34m\x1b[40m+-+\x1b[0m"},
      {"no colours: bold for bright, and blinking",
       {text("x", 30, 7)},
       true,
       false,
       "\x1b[1m\x1b[5mx\x1b[0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.written, terminalText(c.pieces, sgrStrings(c.utf8, c.colours))) << c.name;
  }
}

TEST(LocaleCharacters, WithoutUtf8TheLineDrawingSetOrAPlainCharacter) {
  // The tests run in the C locale, whose characters are ASCII alone.
  struct Case {
    const char* name;
    std::string codes;
    std::string written;
  };
  const Case cases[] = {
      {"ASCII as it is", "Games 53", "Games 53"},
      {"a frame in one run of line drawing", kBox + "a", "<(>lqk<)>a"},
      {"double lines drawn single", kDoubleBox, "<(>lqk<)>"},
      {"a letter the terminal lacks: the plain shape", "\xB3\xC5", "<(>x<)>+"},
      {"shades without a letter in acsc", "\xB0\xDB", "##"},
      {"a character the locale lacks", "\x82", "?"},
      {"control codes never go out as controls", std::string("\x01\x0a\x0d\x1b", 4),
       "??"
       "?<"},
  };
  const TerminalStrings strings = namedStrings(true, /*utf8=*/false);
  for (const Case& c : cases) EXPECT_EQ(c.written, localeCharacters(c.codes, strings)) << c.name;

  TerminalStrings noLineDrawing = strings;
  // An empty start string alone rules line drawing out, even though the pairs are still there, so
  // the frame falls back to ASCII.
  noLineDrawing.startLineDrawing.clear();
  EXPECT_EQ("+-+|", localeCharacters(kBox + "\xBA", noLineDrawing));
}

TEST(LocaleCharacters, Utf8GlyphsForEveryCode) {
  // The utf8 flag alone decides this path; the locale is not asked, so it works in the C locale
  // too.
  const TerminalStrings strings = namedStrings(true, /*utf8=*/true);
  EXPECT_EQ("┌─┐é☺", localeCharacters(kBox + "\x82\x01", strings));
}

}  // namespace
}  // namespace console
