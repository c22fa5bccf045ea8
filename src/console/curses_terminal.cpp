#include "console/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/model_screen.h"
#include "console/page_model.h"

namespace console {
namespace {

// PC colour numbers in the order of the terminal's colours (the PC swaps blue and red, cyan and
// brown).
constexpr std::array<short, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};

// The code page 437 glyphs the program draws, with their Unicode characters and the terminal's
// line-drawing letters.
struct Glyph {
  uint8_t code;
  wchar_t unicode;
  char lineDrawing;
};
constexpr Glyph kGlyphs[] = {
    {176, L'\u2591', 'h'}, {177, L'\u2592', 'a'}, {178, L'\u2593', 'a'},
    {179, L'\u2502', 'x'}, {191, L'\u2510', 'k'}, {192, L'\u2514', 'm'},
    {196, L'\u2500', 'q'}, {217, L'\u2518', 'j'}, {218, L'\u250C', 'l'},
};
constexpr wchar_t kUnknownGlyph = L'?';

const Glyph* glyphFor(uint8_t code) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.code == code) return &glyph;
  }
  return nullptr;
}

bool hasCapability(const char* name) {
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

std::FILE* tputsTarget = stdout;
int putToTarget(int byte) { return std::fputc(byte, tputsTarget); }

// Sends a terminfo string (with one parameter when `parameter` is not negative) to `stream`.
void sendCapability(std::FILE* stream, const char* name, int parameter = -1) {
  if (!hasCapability(name)) return;
  char* value = tigetstr(name);
  const char* sent = parameter < 0 ? value : tiparm(value, parameter);
  if (sent == nullptr) return;
  tputsTarget = stream;
  tputs(sent, 1, putToTarget);
}

std::string plainGlyph(uint8_t code, bool utf8) {
  if (code >= 32 && code < 127) return std::string(1, static_cast<char>(code));
  const Glyph* glyph = glyphFor(code);
  if (glyph == nullptr) return "?";
  if (!utf8) return glyph->lineDrawing == 'x' ? "|" : glyph->lineDrawing == 'q' ? "-" : "+";
  char encoded[MB_LEN_MAX] = {};
  std::mbstate_t state{};
  const size_t length = std::wcrtomb(encoded, glyph->unicode, &state);
  if (length == static_cast<size_t>(-1)) return "?";
  return std::string(encoded, length);
}

class CursesTerminal final : public ModelScreen {
 public:
  CursesTerminal(SCREEN* screen, bool utf8)
      : ModelScreen(PageModel(1, 1, /*shown=*/true)),
        screen_(screen),
        utf8_(utf8),
        alternateScreen_(hasCapability("smcup")) {}
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;
  ~CursesTerminal() override {
    releaseConsole();
    // Never drawn: deleting the screen would send its start-up strings now.
    if (entered_) delscreen(screen_);
  }

 private:
  // Page 1 goes on the terminal when it becomes the visible page, page 0 brings the shell's
  // screen back.
  void pagesSelected() override;
  void pageChanged() override { showChanges(); }
  // Items on page 0 go to standard error in the colours in force.
  void itemComing(std::string_view item, bool endsLine) override;
  // A message line goes to standard error in the terminal's default colours.
  void messageLineComing(std::string_view line) override;
  void toneStarted(int frequency, long double ticks) override;
  void consoleReleased() override;

  void enter();
  void leave();
  void showChanges();
  void drawCell(int row, int column, const ScreenCell& cell);
  short pairFor(int foreground, int background);

  SCREEN* screen_;
  const bool utf8_;
  const bool alternateScreen_;
  bool entered_ = false;  // curses has started drawing at least once
  bool drawing_ = false;  // page 1 is on the terminal
  bool released_ = false;
  bool colours_ = false;
  bool sixteenColours_ = false;
  int cursorState_ = -1;  // what curses was last told: 0 hidden, 1 shown
  PageModel::Page drawn_{};
  bool drawnValid_ = false;
  std::array<std::array<short, 8>, 16> pairs_{};
  short nextPair_ = 1;
};

void CursesTerminal::pagesSelected() {
  if (model().visiblePage() != 0 && !drawing_ && !released_) enter();
  if (model().visiblePage() == 0 && drawing_) leave();
}

void CursesTerminal::enter() {
  if (!entered_) {
    entered_ = true;
    if (has_colors() && start_color() == OK) {
      colours_ = true;
      sixteenColours_ = COLORS >= 16;
    }
    (void)nonl();
  } else {
    (void)clearok(curscr, TRUE);
  }
  drawing_ = true;
  drawnValid_ = false;
  cursorState_ = -1;
}

void CursesTerminal::leave() {
  drawing_ = false;
  (void)endwin();
  if (!alternateScreen_) {
    // The program's page was drawn over the shell's screen: leave a clean one.
    sendCapability(stdout, "clear");
  }
  (void)std::fflush(stdout);
}

void CursesTerminal::showChanges() {
  if (!drawing_) return;
  const PageModel::Page& page = model().page(model().visiblePage());
  bool changed = !drawnValid_;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const size_t at = static_cast<size_t>((row - 1) * kColumns + column - 1);
      if (drawnValid_ && drawn_[at] == page[at]) continue;
      drawCell(row, column, page[at]);
      drawn_[at] = page[at];
      changed = true;
    }
  }
  drawnValid_ = true;
  const int wanted = model().cursorShown() && model().activePage() == model().visiblePage() ? 1 : 0;
  if (wanted != cursorState_) {
    (void)curs_set(wanted);
    cursorState_ = wanted;
    changed = true;
  }
  if (wanted == 1) {
    const int column = model().cursorColumn() > kColumns ? kColumns : model().cursorColumn();
    (void)move(model().cursorRow() - 1, column - 1);
    changed = true;
  }
  // Drawing calls fail only for cells outside a terminal smaller than 80 by 25, which are lost.
  if (changed) (void)refresh();
}

short CursesTerminal::pairFor(int foreground, int background) {
  if (!colours_) return 0;
  const int shade = sixteenColours_ ? foreground & 15 : foreground & 7;
  short& pair = pairs_[static_cast<size_t>(shade)][static_cast<size_t>(background & 7)];
  if (pair == 0 && nextPair_ < COLOR_PAIRS) {
    short terminalForeground = kTerminalColour[static_cast<size_t>(foreground & 7)];
    if (sixteenColours_ && (foreground & 8) != 0) terminalForeground += 8;
    if (init_pair(nextPair_, terminalForeground,
                  kTerminalColour[static_cast<size_t>(background & 7)]) == OK) {
      pair = nextPair_++;
    }
  }
  return pair;
}

void CursesTerminal::drawCell(int row, int column, const ScreenCell& cell) {
  attr_t attributes = cell.blink ? A_BLINK : A_NORMAL;
  if ((cell.foreground & 8) != 0 && !sixteenColours_) attributes |= A_BOLD;
  const short pair = pairFor(cell.foreground, cell.background);
  const Glyph* glyph = cell.code >= 128 || cell.code < 32 ? glyphFor(cell.code) : nullptr;
  if (utf8_) {
    wchar_t shown[2] = {static_cast<wchar_t>(cell.code), 0};
    if (cell.code >= 128 || cell.code < 32) shown[0] = glyph ? glyph->unicode : kUnknownGlyph;
    cchar_t drawn{};
    (void)setcchar(&drawn, shown, attributes, pair, nullptr);
    (void)mvadd_wch(row - 1, column - 1, &drawn);
  } else {
    chtype shown = cell.code;
    if (cell.code >= 128 || cell.code < 32) {
      shown = glyph ? NCURSES_ACS(glyph->lineDrawing) : static_cast<chtype>('?');
    }
    (void)mvaddch(row - 1, column - 1, shown | attributes | COLOR_PAIR(pair));
  }
}

void CursesTerminal::itemComing(std::string_view item, bool endsLine) {
  if (model().activePage() != 0) return;
  std::string written;
  if (model().breaksBefore(item.size())) written += '\n';
  for (const char code : item) written += plainGlyph(static_cast<uint8_t>(code), utf8_);
  const bool coloured = isatty(STDERR_FILENO) == 1;
  const int foreground = model().foreground();
  if (coloured) {
    if ((foreground & 8) != 0 && !sixteenColours_) sendCapability(stderr, "bold");
    if ((foreground & 16) != 0) sendCapability(stderr, "blink");
    int terminalForeground = kTerminalColour[static_cast<size_t>(foreground & 7)];
    if ((foreground & 8) != 0 && sixteenColours_) terminalForeground += 8;
    sendCapability(stderr, "setaf", terminalForeground);
    sendCapability(stderr, "setab", kTerminalColour[static_cast<size_t>(model().background() & 7)]);
  }
  // The trap's lines are the last word of a failing run; a stream that refuses them has no one
  // left to tell.
  (void)std::fwrite(written.data(), 1, written.size(), stderr);
  if (coloured) sendCapability(stderr, "sgr0");
  if (endsLine) (void)std::fputc('\n', stderr);
  (void)std::fflush(stderr);
}

void CursesTerminal::toneStarted(int /*frequency*/, long double /*ticks*/) {
  if (released_) return;
  if (drawing_) {
    (void)beep();
  } else {
    sendCapability(stdout, "bel");
    (void)std::fflush(stdout);
  }
}

void CursesTerminal::messageLineComing(std::string_view line) {
  std::string written(line);
  written += '\n';
  // The trap's colours may still be in force on the shell's screen; the line goes in the
  // terminal's own, as the shell's next lines will.
  if (isatty(STDERR_FILENO) == 1) sendCapability(stderr, "sgr0");
  (void)std::fwrite(written.data(), 1, written.size(), stderr);
  (void)std::fflush(stderr);
}

void CursesTerminal::consoleReleased() {
  if (released_) return;
  released_ = true;
  // endwin shows the cursor again and resets the colours of the shell's screen.
  if (drawing_) leave();
}

}  // namespace

std::unique_ptr<TextScreen> openCursesTerminal() {
  if (std::setlocale(LC_ALL, "") == nullptr) (void)std::setlocale(LC_ALL, "C");
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  // Look the terminal up first: a screen that is set up and then dropped sends its start-up
  // strings.
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return nullptr;
  const bool placesCursor = hasCapability("cup");
  (void)del_curterm(cur_term);
  if (!placesCursor) return nullptr;
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return nullptr;
  return std::make_unique<CursesTerminal>(screen, utf8);
}

}  // namespace console
