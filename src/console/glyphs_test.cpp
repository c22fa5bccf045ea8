/*
 * Checks both glyph lookups against picked codes, then runs the ASCII one over all 256 codes.
 */
#include "console/glyphs.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(Glyphs, LineDrawingLettersAndPlainShapes) {
  struct Case {
    int code;
    char letter;
    char standIn;
  };
  // 127 sits just past the printable range and has no letter, while 248 has a letter but no ASCII
  // shape, so the two reach "?" by different ways.
  const Case cases[] = {
      {'A', 0, 'A'},   {' ', 0, ' '},   {'~', 0, '~'},   {127, 0, '?'},   {0, 0, '?'},
      {179, 'x', '|'}, {186, 'x', '|'}, {196, 'q', '-'}, {205, 'q', '-'}, {218, 'l', '+'},
      {201, 'l', '+'}, {191, 'k', '+'}, {192, 'm', '+'}, {217, 'j', '+'}, {197, 'n', '+'},
      {206, 'n', '+'}, {176, 'h', '#'}, {177, 'a', '#'}, {178, 'a', '#'}, {219, '0', '#'},
      {26, '+', '>'},  {27, ',', '<'},  {24, '-', '^'},  {25, '.', 'v'},  {248, 'f', '?'},
      {130, 0, '?'},   {220, 0, '?'},
  };
  for (const Case& c : cases) {
    const uint8_t code = static_cast<uint8_t>(c.code);
    EXPECT_EQ(c.letter, lineDrawingLetter(code)) << "code " << c.code;
    EXPECT_EQ(c.standIn, asciiStandIn(code)) << "code " << c.code;
  }
}

TEST(Glyphs, AStandInIsAlwaysPrintableAscii) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    const char standIn = asciiStandIn(static_cast<uint8_t>(code));
    EXPECT_TRUE(standIn >= 32 && standIn < 127) << "code " << code;
  }
}

}  // namespace
}  // namespace console
