#include "console/terminal_screen.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "console/glyphs.h"
#include "console/model_screen.h"
#include "console/page_model.h"
#include "console/terminal_frames.h"
#include "console/terminal_strings.h"
#include "text/code_page.h"
#include "text/program_name.h"

namespace console {
namespace {

// Where the page stands in a window: centred in a larger one, from the top-left corner in a
// smaller one.
int offsetFor(int window, int page) { return window > page ? (window - page) / 2 : 0; }

class CursesTerminal final : public ModelScreen {
 public:
  explicit CursesTerminal(bool utf8)
      : ModelScreen(PageModel(1, 1, /*shown=*/true)),
        utf8_(utf8),
        alternateScreen_(hasCapability("smcup")),
        pageBackground_(static_cast<size_t>(model().pageCount()), 0) {}
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;
  ~CursesTerminal() override {
    releaseConsole();
    if (screen_ != nullptr) delscreen(screen_);
  }

 private:
  // Page 1 goes on the terminal when it becomes the visible page, page 0 brings the shell's
  // screen back.
  void pagesSelected() override;
  // The page's background is what a window larger than the page shows around it.
  void pageCleared() override;
  void pageChanged() override { showChanges(); }
  void refreshAsked() override { showChanges(); }
  // Items on page 0 go to standard error in the colours in force.
  void itemComing(std::string_view item, bool endsLine) override;
  // A message line goes to standard error in the terminal's default colours.
  void messageLineComing(std::string_view line) override;
  void toneStarted(int frequency, long double ticks) override;
  void consoleReleased() override;

  void enter();
  void leave();
  bool followWindow();
  void showChanges();
  void drawSurroundings(int background);
  void drawCell(int row, int column, const ScreenCell& cell);
  short pairFor(int foreground, int background);
  void noteCut(int lowestDrawnRow);
  void reportCut() const;

  SCREEN* screen_ = nullptr;  // made when the page is first drawn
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
  // The window the page was last drawn in, and where the page stands in it.
  int windowRows_ = 0;
  int windowColumns_ = 0;
  int rowOffset_ = 0;
  int columnOffset_ = 0;
  std::vector<int> pageBackground_;  // per page, the background of its latest clear
  int surroundingsBackground_ = -1;  // what the window around the page was drawn in
  // The window that last cut off part of what the page showed, if one did.
  bool cut_ = false;
  int cutRows_ = 0;
  int cutColumns_ = 0;
};

void CursesTerminal::pagesSelected() {
  if (model().visiblePage() != 0 && !drawing_ && !released_) enter();
  if (model().visiblePage() == 0 && drawing_) leave();
}

void CursesTerminal::pageCleared() {
  pageBackground_[static_cast<size_t>(model().activePage())] = model().background() & 7;
}

void CursesTerminal::enter() {
  if (!entered_) {
    // The screen is made only now: making one sets the terminal's modes (no echo, no CR sent
    // for a line feed), which only drawing gives back.
    TERMINAL* const lookedUp = cur_term;
    struct sigaction windowChange {};
    (void)sigaction(SIGWINCH, nullptr, &windowChange);
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) return;
    // The window's size is looked at before each drawing (followWindow), not changed behind the
    // drawing's back when curses catches the signal.
    (void)sigaction(SIGWINCH, &windowChange, nullptr);
    if (lookedUp != nullptr && lookedUp != cur_term) (void)del_curterm(lookedUp);
    entered_ = true;
    if (coloursWanted() && has_colors() && start_color() == OK) {
      colours_ = true;
      sixteenColours_ = COLORS >= 16;
    }
    (void)nonl();
  } else {
    (void)clearok(curscr, TRUE);
  }
  drawing_ = true;
  drawnValid_ = false;
  surroundingsBackground_ = -1;
  cursorState_ = -1;
}

void CursesTerminal::leave() {
  drawing_ = false;
  if (alternateScreen_) {
    // A terminal whose window changed size while the alternate screen was on may carry cells
    // drawn there over to the shell's screen (tmux 3.3 does); an alternate screen cleared in
    // the terminal's own colours carries nothing. What curses had to send is out already.
    sendCapability(stdout, "sgr0");
    sendCapability(stdout, "clear");
    (void)std::fflush(stdout);
  }
  {
    const TerminalFrame frame;
    (void)endwin();
  }
  if (!alternateScreen_) {
    // The program's page was drawn over the shell's screen: leave a clean one.
    sendCapability(stdout, "clear");
  }
  (void)std::fflush(stdout);
}

// Takes the window's size as the terminal reports it now; returns true when it is not the one
// the page was last drawn in, which is then drawn again in full.
bool CursesTerminal::followWindow() {
  winsize size{};
  int height = LINES;
  int width = COLS;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    height = size.ws_row;
    width = size.ws_col;
  }
  if (height != LINES || width != COLS) (void)resize_term(height, width);
  if (height == windowRows_ && width == windowColumns_) return false;
  // What the terminal shows after a change of size is not known: everything is sent again.
  if (windowRows_ != 0) (void)clearok(curscr, TRUE);
  windowRows_ = height;
  windowColumns_ = width;
  rowOffset_ = offsetFor(height, kRows);
  columnOffset_ = offsetFor(width, kColumns);
  drawnValid_ = false;
  surroundingsBackground_ = -1;
  return true;
}

void CursesTerminal::showChanges() {
  if (!drawing_) return;
  // The cursor's visibility goes out at once, the cells at the refresh: both in the one frame.
  const TerminalFrame frame;
  bool changed = followWindow();
  const PageModel::Page& page = model().page(model().visiblePage());
  const int background = pageBackground_[static_cast<size_t>(model().visiblePage())];
  if (background != surroundingsBackground_) {
    drawSurroundings(background);
    changed = true;
  }
  int lowestDrawnRow = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const size_t at = static_cast<size_t>((row - 1) * kColumns + column - 1);
      const ScreenCell& cell = page[at];
      if (cell.code != ' ' || cell.background != background) lowestDrawnRow = row;
      if (drawnValid_ && drawn_[at] == cell) continue;
      drawCell(row, column, cell);
      drawn_[at] = cell;
      changed = true;
    }
  }
  drawnValid_ = true;
  noteCut(lowestDrawnRow);
  const int wanted = model().cursorShown() && model().activePage() == model().visiblePage() ? 1 : 0;
  if (wanted != cursorState_) {
    (void)curs_set(wanted);
    cursorState_ = wanted;
    changed = true;
  }
  if (wanted == 1) {
    const int column = model().cursorColumn() > kColumns ? kColumns : model().cursorColumn();
    (void)move(model().cursorRow() - 1 + rowOffset_, column - 1 + columnOffset_);
    changed = true;
  }
  // Drawing calls fail only for cells outside a window smaller than the page, which are lost.
  if (changed) (void)refresh();
}

// Blanks in the page's background wherever the window goes past the page.
void CursesTerminal::drawSurroundings(int background) {
  surroundingsBackground_ = background;
  const chtype blank = static_cast<chtype>(' ') | COLOR_PAIR(pairFor(7, background));
  for (int row = 0; row < windowRows_; ++row) {
    const bool pageRow = row >= rowOffset_ && row < rowOffset_ + kRows;
    for (int column = 0; column < windowColumns_; ++column) {
      if (pageRow && column >= columnOffset_ && column < columnOffset_ + kColumns) continue;
      (void)mvaddch(row, column, blank);
    }
  }
}

void CursesTerminal::noteCut(int lowestDrawnRow) {
  if (windowColumns_ >= kColumns && windowRows_ >= lowestDrawnRow) return;
  cut_ = true;
  cutRows_ = windowRows_;
  cutColumns_ = windowColumns_;
}

void CursesTerminal::reportCut() const {
  if (!cut_) return;
  // Said after the run, on the shell's screen; a stream that refuses it has no one left to tell.
  (void)std::fprintf(stderr,
                     "%sthe window (%d columns by %d rows) was too small for the %d by %d "
                     "screen; part of it was not shown\n",
                     text::kProgramPrefix, cutColumns_, cutRows_, kColumns, kRows);
  (void)std::fflush(stderr);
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
  const int y = row - 1 + rowOffset_;
  const int x = column - 1 + columnOffset_;
  if (utf8_) {
    wchar_t shown[2] = {static_cast<wchar_t>(text::unicodeOf(cell.code)), 0};
    cchar_t drawn{};
    (void)setcchar(&drawn, shown, attributes, pair, nullptr);
    (void)mvadd_wch(y, x, &drawn);
  } else {
    const char letter = lineDrawingLetter(cell.code);
    const chtype shown =
        letter != 0 ? NCURSES_ACS(letter) : static_cast<chtype>(asciiStandIn(cell.code));
    (void)mvaddch(y, x, shown | attributes | COLOR_PAIR(pair));
  }
}

void CursesTerminal::itemComing(std::string_view item, bool endsLine) {
  if (model().activePage() != 0) return;
  TerminalStrings strings = terminalStrings(utf8_);
  // Standard error may not be the terminal the line-drawing set was looked up for.
  strings.startLineDrawing.clear();
  const bool coloured = isatty(STDERR_FILENO) == 1;
  std::string written;
  if (coloured) written += colourStrings(model().foreground(), model().background(), strings);
  if (model().breaksBefore(item.size())) written += '\n';
  written += localeCharacters(item, strings);
  if (coloured) written += strings.reset;
  if (endsLine) written += '\n';
  // The trap's lines are the last word of a failing run; a stream that refuses them has no one
  // left to tell.
  (void)std::fwrite(written.data(), 1, written.size(), stderr);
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
  reportCut();
}

}  // namespace

std::unique_ptr<TextScreen> openTerminalScreen() {
  if (isatty(STDOUT_FILENO) != 1) return nullptr;
  if (std::setlocale(LC_ALL, "") == nullptr) (void)std::setlocale(LC_ALL, "C");
  if (!lookUpTerminal() || !hasCapability("cup")) return nullptr;
  return std::make_unique<CursesTerminal>(localeIsUtf8());
}

}  // namespace console
