// Styled text as one HTML5 page that shows it as a board's callers see it: a monospace grid of
// 80 columns, the code page 437 glyphs as Unicode, the 16 PC colours by their RGB values. The
// page has no script and names nothing to fetch; its one style element is allowed by the hash
// its Content-Security-Policy gives, so that a strict policy of a web server allows it too.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>

#include "console/styled_text.h"

namespace console {

// The RGB values of the 16 PC colours, "#0000AA" for 1.
extern const std::array<const char*, 16> kPcColourValues;

// The colours a page's text is shown in, which its style sheet gives and nothing more: PC
// foregrounds, backgrounds (0 to 7; 8 to 15 show as 0 to 7), and whether any text comes in the
// screen's own colours (light grey on black, before the first colour code).
struct PageColours {
  std::bitset<16> foreground;
  std::bitset<8> background;
  bool screenColours = false;

  // Every colour: for text whose colours are not known before it is shown.
  static PageColours all();
  // Adds the colours of `piece`.
  void note(const StyledPiece& piece);
};

// The style sheet of a page in `colours` (the page's black ground always), and the
// Content-Security-Policy that allows it and nothing else.
std::string pageStyle(const PageColours& colours);
std::string pagePolicy(std::string_view style);

// An HTML page written piece by piece.
class HtmlPage {
 public:
  // The page up to its first text: `title` (UTF-8, escaped here) and the style for `colours`.
  static std::string begin(std::string_view title, const PageColours& colours);
  // Appends the page's text for `pieces`: text escaped, each run in its colours' classes,
  // each line end a line feed; a clear shows nothing, as in the plain text.
  void add(const StyledText& pieces, std::string* out);
  // The rest of the page after its last text.
  std::string finish();

 private:
  bool started_ = false;  // some text or line end was written
};

// `text` with "&", "<", ">" and the double quote as character references.
std::string escapedHtml(std::string_view text);

}  // namespace console
