/*
 * Maps code page 437 codes to characters for a terminal whose locale is not UTF-8. One table pairs
 * codes with line-drawing letters, and the ASCII choice is made from the letter that table gives.
 * A code added to the table therefore gets an ASCII shape only if its letter has a case in the
 * switch.
 */
#include "console/glyphs.h"

namespace console {
namespace {

struct LineDrawing {
  uint8_t code;
  char letter;
};

// Corners, tees and crossings stand for their double and mixed forms too.
constexpr LineDrawing kLineDrawing[] = {
    {4, '`'},   {16, '+'},  {17, ','},  {24, '-'},  {25, '.'},  {26, '+'},  {27, ','},  {30, '-'},
    {31, '.'},  {156, '}'}, {176, 'h'}, {177, 'a'}, {178, 'a'}, {179, 'x'}, {180, 'u'}, {181, 'u'},
    {182, 'u'}, {183, 'k'}, {184, 'k'}, {185, 'u'}, {186, 'x'}, {187, 'k'}, {188, 'j'}, {189, 'j'},
    {190, 'j'}, {191, 'k'}, {192, 'm'}, {193, 'v'}, {194, 'w'}, {195, 't'}, {196, 'q'}, {197, 'n'},
    {198, 't'}, {199, 't'}, {200, 'm'}, {201, 'l'}, {202, 'v'}, {203, 'w'}, {204, 't'}, {205, 'q'},
    {206, 'n'}, {207, 'v'}, {208, 'v'}, {209, 'w'}, {210, 'w'}, {211, 'm'}, {212, 'm'}, {213, 'l'},
    {214, 'l'}, {215, 'n'}, {216, 'n'}, {217, 'j'}, {218, 'l'}, {219, '0'}, {227, '{'}, {241, 'g'},
    {242, 'z'}, {243, 'y'}, {248, 'f'}, {249, '~'}, {250, '~'},
};

}  // namespace

char lineDrawingLetter(uint8_t code) {
  for (const LineDrawing& entry : kLineDrawing) {
    if (entry.code == code) return entry.letter;
  }
  return 0;
}

char asciiStandIn(uint8_t code) {
  if (code >= 32 && code < 127) return static_cast<char>(code);
  // Going by the letter lets single and double forms share a case: 179 and 186 both give 'x' and
  // so "|". A letter without a case, such as 'f' for 248, ends as "?" just like a code with no
  // letter.
  switch (lineDrawingLetter(code)) {
    case 'x':
      return '|';
    case 'q':
      return '-';
    case 'l':
    case 'k':
    case 'm':
    case 'j':
    case 't':
    case 'u':
    case 'v':
    case 'w':
    case 'n':
      return '+';
    case 'h':
    case 'a':
    case '0':
      return '#';
    case '+':
      return '>';
    case ',':
      return '<';
    case '-':
      return '^';
    case '.':
      return 'v';
    default:
      return '?';
  }
}

}  // namespace console
