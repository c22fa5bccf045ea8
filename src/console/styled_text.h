// Text as a caller's screen shows it, in pieces: code page 437 text in PC colours, line ends and
// clears. It is written out in one of two ways: plain UTF-8 without colour, or for a terminal
// with the strings terminfo gives for it. Nothing here looks a terminal up or writes anywhere.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// PC colour numbers in the order of the terminal's colours (the PC swaps blue and red, cyan and
// brown).
inline constexpr std::array<short, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The colours of text that comes before any colour was set: the terminal's own.
inline constexpr int kTerminalColours = -1;

struct StyledPiece {
  enum class Kind { text, lineEnd, clear };
  Kind kind = Kind::text;
  std::string codes;                  // text: code page 437 codes
  int foreground = kTerminalColours;  // text: PC colour 0 to 15, or kTerminalColours
  int background = kTerminalColours;  // text: PC colour 0 to 15 (8 to 15 show as 0 to 7)
  bool operator==(const StyledPiece&) const = default;
};
using StyledText = std::vector<StyledPiece>;

// What a terminal is sent, each string already expanded; an empty one is a capability the
// terminal lacks, or colours that are not wanted.
struct TerminalStrings {
  bool utf8 = false;  // the locale's characters are UTF-8
  std::string reset;  // all attributes and colours back to the terminal's own (sgr0)
  std::string clear;
  std::string bold;
  std::string blink;
  // Per PC colour; where the terminal has fewer than 16 colours, 8 to 15 are 0 to 7 made bold.
  std::array<std::string, 16> foreground;
  bool brightAsBold = true;
  std::array<std::string, 8> background;
  std::string startLineDrawing;  // smacs
  std::string endLineDrawing;    // rmacs
  std::string lineDrawing;       // acsc: pairs of a VT100 letter and the terminal's character
};

// The strings of a stream that goes to no terminal, such as a pager's pipe: the colours and
// attributes as SGR sequences (ESC [ params m) and nothing else, whatever the terminal of the
// environment would use: no clear, no line-drawing set. Colours unless `colours` is false.
TerminalStrings sgrStrings(bool utf8, bool colours);
// UTF-8 text with "\n" for each line end; no colours, and a clear leaves nothing.
std::string plainText(const StyledText& text);
// The text for a terminal: colours as the screens map PC colours, the codes in the locale's
// characters, each clear and line end in the terminal's own colours, and the colours reset at
// the end.
std::string terminalText(const StyledText& text, const TerminalStrings& terminal);
// What sets PC foreground 0 to 31 (16 and up blink) on PC background 0 to 15.
std::string colourStrings(int foreground, int background, const TerminalStrings& terminal);
// The codes in the locale's characters: UTF-8, or else the locale's own character, the
// terminal's line-drawing set, or a plain ASCII character; never a control character.
std::string localeCharacters(std::string_view codes, const TerminalStrings& terminal);

}  // namespace console
