#include "console/styled_text.h"

#include <climits>
#include <cwchar>
#include <string>

#include "console/glyphs.h"
#include "text/code_page.h"

namespace console {
namespace {

// The character the terminal draws the VT100 letter with, or 0 when it has no line drawing.
char terminalLineDrawing(char letter, const TerminalStrings& terminal) {
  if (letter == 0 || terminal.startLineDrawing.empty()) return 0;
  const std::string& pairs = terminal.lineDrawing;
  // With pairs "qqxx" the letter x is found at index 2 and drawn as the character at 3. The bound
  // skips an odd last character, and a drawn character outside printable ASCII counts as no line
  // drawing.
  for (size_t at = 0; at + 1 < pairs.size(); at += 2) {
    const unsigned char drawn = static_cast<unsigned char>(pairs[at + 1]);
    if (pairs[at] == letter) return drawn >= 32 && drawn < 127 ? pairs[at + 1] : 0;
  }
  return 0;
}

// The character in the locale's own multibyte form, or an empty text when it has none or it
// would send a control byte.
std::string inLocale(char32_t character) {
  char encoded[MB_LEN_MAX] = {};
  std::mbstate_t state{};
  // The fresh state makes each character stand alone; wcrtomb returns -1 for one the locale cannot
  // express.
  const size_t length = std::wcrtomb(encoded, static_cast<wchar_t>(character), &state);
  if (length == static_cast<size_t>(-1) || length == 0) return {};
  for (size_t k = 0; k < length; ++k) {
    const unsigned char byte = static_cast<unsigned char>(encoded[k]);
    if (byte < 32 || byte == 127) return {};
  }
  return std::string(encoded, length);
}

}  // namespace

TerminalStrings sgrStrings(bool utf8, bool colours) {
  const auto sgr = [](int parameter) { return "\x1b[" + std::to_string(parameter) + "m"; };
  TerminalStrings strings;
  strings.utf8 = utf8;
  strings.reset = sgr(0);
  strings.bold = sgr(1);
  strings.blink = sgr(5);
  if (!colours) return strings;
  // 30 to 37 and 40 to 47 in the terminal's order; the bright ones 90 to 97.
  strings.brightAsBold = false;
  for (size_t colour = 0; colour < 16; ++colour) {
    const int base = colour >= 8 ? 90 : 30;
    strings.foreground[colour] = sgr(base + kTerminalColour[colour & 7]);
  }
  for (size_t colour = 0; colour < 8; ++colour) {
    strings.background[colour] = sgr(40 + kTerminalColour[colour]);
  }
  return strings;
}

std::string plainText(const StyledText& text) {
  std::string out;
  for (const StyledPiece& piece : text) {
    if (piece.kind == StyledPiece::Kind::lineEnd) out += '\n';
    if (piece.kind != StyledPiece::Kind::text) continue;
    for (const char code : piece.codes) text::appendUtf8(static_cast<uint8_t>(code), &out);
  }
  return out;
}

std::string colourStrings(int foreground, int background, const TerminalStrings& terminal) {
  std::string out;
  // Foreground 30 is 16 + 8 + 6: it blinks, takes entry 14, and gets bold as well where bright
  // colours are made that way. Background 9 masks to entry 1.
  if ((foreground & 8) != 0 && terminal.brightAsBold) out += terminal.bold;
  if ((foreground & 16) != 0) out += terminal.blink;
  out += terminal.foreground[static_cast<size_t>(foreground & 15)];
  out += terminal.background[static_cast<size_t>(background & 7)];
  return out;
}

std::string localeCharacters(std::string_view codes, const TerminalStrings& terminal) {
  std::string out;
  bool lineDrawing = false;
  for (const char byte : codes) {
    const uint8_t code = static_cast<uint8_t>(byte);
    std::string shown;
    char drawn = 0;
    if (code >= 32 && code < 127) {
      shown = std::string(1, byte);
    } else if (terminal.utf8) {
      text::appendUtf8(code, &shown);
    } else {
      shown = inLocale(text::unicodeOf(code));
      if (shown.empty()) drawn = terminalLineDrawing(lineDrawingLetter(code), terminal);
      if (shown.empty() && drawn == 0) shown = std::string(1, asciiStandIn(code));
    }
    // The set is switched only where a run starts or ends, so neighbouring frame characters share
    // one pair of switches.
    if (drawn != 0 && !lineDrawing) out += terminal.startLineDrawing;
    if (drawn == 0 && lineDrawing) out += terminal.endLineDrawing;
    lineDrawing = drawn != 0;
    if (drawn != 0) {
      out += drawn;
    } else {
      out += shown;
    }
  }
  // A text that ends inside a run must still leave the set, or whatever is sent next would appear
  // as line drawing.
  if (lineDrawing) out += terminal.endLineDrawing;
  return out;
}

std::string terminalText(const StyledText& text, const TerminalStrings& terminal) {
  std::string out;
  bool coloured = false;  // colours other than the terminal's own are in force
  for (const StyledPiece& piece : text) {
    // Many terminals fill cleared cells or a scrolled-in line with the current background, so the
    // reset has to precede the clear or line end.
    if (coloured && piece.kind != StyledPiece::Kind::text) {
      out += terminal.reset;
      coloured = false;
    }
    switch (piece.kind) {
      case StyledPiece::Kind::clear:
        out += terminal.clear;
        break;
      case StyledPiece::Kind::lineEnd:
        out += '\n';
        break;
      case StyledPiece::Kind::text:
        // A reset first: the attributes of brighter colours or of blinking go with the colours.
        if (coloured) out += terminal.reset;
        // kTerminalColours is -1, whose low bits would select blinking entry 15, so such a piece
        // must not reach colourStrings.
        coloured = piece.foreground != kTerminalColours;
        if (coloured) out += colourStrings(piece.foreground, piece.background, terminal);
        out += localeCharacters(piece.codes, terminal);
        break;
    }
  }
  out += terminal.reset;
  return out;
}

}  // namespace console
