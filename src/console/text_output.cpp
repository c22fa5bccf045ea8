#include "console/text_output.h"

#include <clocale>
#include <string>
#include <string_view>

#include "console/standard_streams.h"
#include "console/terminal_strings.h"
#include "text/stop_request.h"

namespace console {
namespace {

// The pieces up to and with the next line end or clear, from `at` on.
StyledText nextLine(const StyledText& text, size_t* at) {
  StyledText line;
  while (*at < text.size()) {
    line.push_back(text[*at]);
    *at += 1;
    if (line.back().kind != StyledPiece::Kind::text) break;
  }
  return line;
}

}  // namespace

void writeStyledText(const StyledText& text, ColourChoice choice) {
  const bool onTerminal = standardOutputIsTerminal();
  const bool terminal = choice == ColourChoice::always || onTerminal;
  TerminalStrings strings;
  if (terminal) {
    if (std::setlocale(LC_ALL, "") == nullptr) (void)std::setlocale(LC_ALL, "C");
    const bool colours =
        choice == ColourChoice::automatic ? coloursWanted() : choice == ColourChoice::always;
    // Into a pipe (a pager) the colours come as SGR sequences alone, whatever TERM names: the
    // terminal's sgr0, clear and line drawing may hold other controls (SI, a clear, motion).
    if (!onTerminal) {
      strings = sgrStrings(localeIsUtf8(), colours);
    } else if (lookUpTerminal() || (choice == ColourChoice::always && lookUpAnsiTerminal())) {
      strings = terminalStrings(localeIsUtf8(), colours);
    }
    strings.utf8 = localeIsUtf8();
  }
  size_t at = 0;
  do {
    text::raiseIfStopRequested();
    // Each line goes out whole in the terminal's own colours at its end (terminalText resets
    // them), so that a stop between two lines leaves nothing to put right.
    const StyledText line = nextLine(text, &at);
    if (writeStandardOutput(terminal ? terminalText(line, strings) : plainText(line))) continue;
    // A stop in the middle of a line: the colours it set go first.
    (void)writeStandardOutput(strings.reset);
    text::raiseIfStopRequested();
  } while (at < text.size());
}

}  // namespace console
