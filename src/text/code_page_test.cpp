/*
 * Checks the mapping from code page 437 to Unicode against three sources: iconv for codes 128 to
 * 255, ASCII itself for 32 to 126, and a hand-written table for picked codes. The table is the
 * only check on codes below 32 and on 127, which show glyphs instead of acting as controls.
 */
#include "text/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

namespace text {
namespace {

std::string utf8Of(uint8_t code) {
  std::string out;
  appendUtf8(code, &out);
  return out;
}

// The codes from 128 on as the C library's own table of the code page gives them.
std::string libraryUtf8Of(uint8_t code) {
  const iconv_t convert = iconv_open("UTF-8", "CP437");
  // iconv_open reports failure as -1, not null. The words returned here match no single character,
  // so a host without the converter fails the comparison instead of passing it.
  if (convert == reinterpret_cast<iconv_t>(-1)) return "no table";
  char in[1] = {static_cast<char>(code)};
  char out[8] = {};
  char* from = in;
  char* to = out;
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  const size_t done = iconv(convert, &from, &inLeft, &to, &outLeft);
  iconv_close(convert);
  if (done == static_cast<size_t>(-1)) return "not converted";
  // iconv lowers outLeft by the bytes it wrote: a three-byte character leaves 5 of 8, so 3 bytes
  // are kept.
  return std::string(out, sizeof out - outLeft);
}

TEST(CodePage, UpperHalfAgreesWithTheLibrarysTable) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 128; code < 256; ++code) {
    EXPECT_EQ(libraryUtf8Of(static_cast<uint8_t>(code)), utf8Of(static_cast<uint8_t>(code)))
        << "code " << code;
  }
}

TEST(CodePage, PrintableAsciiIsItself) {
  for (int code = 32; code < 127; ++code) {
    EXPECT_EQ(std::string(1, static_cast<char>(code)), utf8Of(static_cast<uint8_t>(code)));
    EXPECT_EQ(static_cast<char32_t>(code), unicodeOf(static_cast<uint8_t>(code)));
  }
}

TEST(CodePage, GlyphsOfTheControlCodesAndOfTheScreens) {
  struct Case {
    uint8_t code;
    char32_t unicode;
    std::string utf8;
  };
  const Case cases[] = {
      {0, U' ', " "},        {1, U'\u263A', "☺"},   {10, U'\u25D9', "◙"},
      {13, U'\u266A', "♪"},  {26, U'\u2192', "→"},  {31, U'\u25BC', "▼"},
      {127, U'\u2302', "⌂"}, {176, U'\u2591', "░"}, {178, U'\u2593', "▓"},
      {179, U'\u2502', "│"}, {196, U'\u2500', "─"}, {201, U'\u2554', "╔"},
      {205, U'\u2550', "═"}, {218, U'\u250C', "┌"}, {255, U'\u00A0', "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.unicode, unicodeOf(c.code)) << "code " << int{c.code};
    EXPECT_EQ(c.utf8, utf8Of(c.code)) << "code " << int{c.code};
  }
}

}  // namespace
}  // namespace text
