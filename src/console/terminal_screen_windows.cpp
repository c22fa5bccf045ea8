#include "console/terminal_screen.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "console/model_screen.h"
#include "console/page_model.h"
#include "console/standard_streams.h"
#include "console/styled_text.h"
#include "console/terminal_strings.h"
#include "text/code_page.h"
#include "text/program_name.h"

namespace console {
namespace {

int offsetFor(int window, int page) { return window > page ? (window - page) / 2 : 0; }

// Writes UTF-8 text with its sequences to the console, as UTF-16 in pieces that each begin with
// a sequence: a console given UTF-8 bytes through WriteFile may lose a character whose bytes its
// conversion takes in two pieces, and one may misread a sequence cut by the end of its buffer
// (wine's does both).
void writeConsole(HANDLE handle, const std::string& bytes) {
  if (bytes.empty()) return;
  const int length = static_cast<int>(bytes.size());
  std::wstring wide(static_cast<size_t>(length), L'\0');
  wide.resize(static_cast<size_t>(
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), length, wide.data(), length)));
  constexpr size_t kPiece = 128;
  for (size_t from = 0; from < wide.size();) {
    size_t to = wide.size();
    if (to - from > kPiece) {
      to = wide.rfind(L'\x1b', from + kPiece);
      if (to == std::wstring::npos || to <= from) to = std::min(wide.size(), from + kPiece);
    }
    DWORD written = 0;
    // What reaches the console is all there is to it: a lost sequence cannot be told to anyone.
    (void)WriteConsoleW(handle, wide.data() + from, static_cast<DWORD>(to - from), &written,
                        nullptr);
    from = to;
  }
}

bool takesSequences(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0 && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Hides or shows the console's cursor, by the sequence and by the console's own setting (which a
// console that draws on a terminal of its own, as wine's does, passes on).
void showCursor(HANDLE handle, bool shown) {
  writeConsole(handle, shown ? "\x1b[?25h" : "\x1b[?25l");
  CONSOLE_CURSOR_INFO cursor{25, shown ? TRUE : FALSE};
  (void)SetConsoleCursorInfo(handle, &cursor);
}

class ConsoleScreen final : public ModelScreen {
 public:
  explicit ConsoleScreen(bool virtualTerminal)
      : ModelScreen(PageModel(1, 1, /*shown=*/true)),
        output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        virtualTerminal_(virtualTerminal),
        colours_(coloursWanted()),
        errorTakesSequences_(takesSequences(GetStdHandle(STD_ERROR_HANDLE))),
        pageBackground_(static_cast<size_t>(model().pageCount()), 0) {}
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;
  ~ConsoleScreen() override { releaseConsole(); }

 private:
  void pagesSelected() override {
    if (model().visiblePage() != 0 && !drawing_ && !released_) enter();
    if (model().visiblePage() == 0 && drawing_) leave();
  }
  void pageCleared() override {
    pageBackground_[static_cast<size_t>(model().activePage())] = model().background() & 7;
  }
  void pageChanged() override { showChanges(); }
  void refreshAsked() override { showChanges(); }
  void itemComing(std::string_view item, bool endsLine) override;
  void messageLineComing(std::string_view line) override;
  void toneStarted(int frequency, long double ticks) override;
  void consoleReleased() override;

  void enter();
  void leave();
  bool followWindow();
  void showChanges();
  void showChangesClassic(int lowestDrawnRow);
  std::string colourSequence(const ScreenCell& cell) const;
  void noteCut(int lowestDrawnRow);

  const HANDLE output_;
  const bool virtualTerminal_;
  const bool colours_;
  // Standard error is a console whose virtual terminal sequences are on.
  const bool errorTakesSequences_;
  HANDLE page_ = INVALID_HANDLE_VALUE;  // the classic console's screen buffer for page 1
  bool drawing_ = false;
  bool released_ = false;
  PageModel::Page drawn_{};
  bool drawnValid_ = false;
  int cursorState_ = -1;
  int windowRows_ = 0;
  int windowColumns_ = 0;
  int rowOffset_ = 0;
  int columnOffset_ = 0;
  std::vector<int> pageBackground_;
  int surroundingsBackground_ = -1;
  bool cut_ = false;
  int cutRows_ = 0;
  int cutColumns_ = 0;
};

void ConsoleScreen::enter() {
  drawing_ = true;
  drawnValid_ = false;
  surroundingsBackground_ = -1;
  cursorState_ = -1;
  windowRows_ = windowColumns_ = 0;
  if (virtualTerminal_) {
    writeConsole(output_, "\x1b[?1049h");
    showCursor(output_, false);
    return;
  }
  page_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (page_ == INVALID_HANDLE_VALUE || SetConsoleActiveScreenBuffer(page_) == 0) {
    if (page_ != INVALID_HANDLE_VALUE) CloseHandle(page_);
    page_ = INVALID_HANDLE_VALUE;
    drawing_ = false;
    return;
  }
  CONSOLE_CURSOR_INFO cursor{1, FALSE};
  cursor.dwSize = 25;
  (void)SetConsoleCursorInfo(page_, &cursor);
}

void ConsoleScreen::leave() {
  drawing_ = false;
  if (virtualTerminal_) {
    writeConsole(output_, "\x1b[0m\x1b[2J");
    showCursor(output_, true);
    writeConsole(output_, "\x1b[?1049l");
    return;
  }
  (void)SetConsoleActiveScreenBuffer(output_);
  CloseHandle(page_);
  page_ = INVALID_HANDLE_VALUE;
}

bool ConsoleScreen::followWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  int height = kRows;
  int width = kColumns;
  if (GetConsoleScreenBufferInfo(virtualTerminal_ ? output_ : page_, &info) != 0) {
    height = info.srWindow.Bottom - info.srWindow.Top + 1;
    width = info.srWindow.Right - info.srWindow.Left + 1;
  }
  if (height == windowRows_ && width == windowColumns_) return false;
  windowRows_ = height;
  windowColumns_ = width;
  rowOffset_ = offsetFor(height, kRows);
  columnOffset_ = offsetFor(width, kColumns);
  drawnValid_ = false;
  surroundingsBackground_ = -1;
  return true;
}

std::string ConsoleScreen::colourSequence(const ScreenCell& cell) const {
  std::string sequence = "\x1b[0";
  if (cell.blink) sequence += ";5";
  if (colours_) {
    const int foreground =
        kTerminalColour[cell.foreground & 7] + ((cell.foreground & 8) != 0 ? 90 : 30);
    sequence += ";" + std::to_string(foreground) + ";" +
                std::to_string(40 + kTerminalColour[cell.background & 7]);
  } else if ((cell.foreground & 8) != 0) {
    sequence += ";1";
  }
  return sequence + "m";
}

void ConsoleScreen::showChanges() {
  if (!drawing_) return;
  followWindow();
  const PageModel::Page& page = model().page(model().visiblePage());
  const int background = pageBackground_[static_cast<size_t>(model().visiblePage())];
  int lowestDrawnRow = 0;
  for (int at = 0; at < kRows * kColumns; ++at) {
    const ScreenCell& cell = page[static_cast<size_t>(at)];
    if (cell.code != ' ' || cell.background != background) lowestDrawnRow = at / kColumns + 1;
  }
  noteCut(lowestDrawnRow);
  if (!virtualTerminal_) return showChangesClassic(lowestDrawnRow);
  std::string out;
  if (background != surroundingsBackground_) {
    // The whole window in the page's background, then every cell again.
    ScreenCell blank{};
    blank.background = static_cast<uint8_t>(background);
    out += colourSequence(blank) + "\x1b[2J";
    surroundingsBackground_ = background;
    drawnValid_ = false;
  }
  // Each row from its first changed cell to its last, in one run after one cursor move.
  std::string colours;
  const int lastColumn = std::min(kColumns, windowColumns_ - columnOffset_);
  for (int row = 1; row <= kRows && row + rowOffset_ <= windowRows_; ++row) {
    const size_t rowStart = static_cast<size_t>((row - 1) * kColumns);
    int first = 0;
    int last = 0;
    for (int column = 1; column <= lastColumn; ++column) {
      const size_t at = rowStart + static_cast<size_t>(column - 1);
      if (drawnValid_ && drawn_[at] == page[at]) continue;
      if (first == 0) first = column;
      last = column;
    }
    if (first == 0) continue;
    out += "\x1b[" + std::to_string(row + rowOffset_) + ";" +
           std::to_string(first + columnOffset_) + "H";
    for (int column = first; column <= last; ++column) {
      const size_t at = rowStart + static_cast<size_t>(column - 1);
      const std::string wanted = colourSequence(page[at]);
      if (wanted != colours) out += wanted;
      colours = wanted;
      text::appendUtf8(page[at].code, &out);
      drawn_[at] = page[at];
    }
  }
  // A cell drawn past the window's edge was lost: drawn again once the window has room.
  drawnValid_ = windowRows_ >= kRows && windowColumns_ >= kColumns;
  const int wanted = model().cursorShown() && model().activePage() == model().visiblePage() ? 1 : 0;
  if (wanted == 1) {
    const int column = model().cursorColumn() > kColumns ? kColumns : model().cursorColumn();
    out += "\x1b[" + std::to_string(model().cursorRow() + rowOffset_) + ";" +
           std::to_string(column + columnOffset_) + "H";
  }
  writeConsole(output_, out);
  if (wanted != cursorState_) showCursor(output_, wanted == 1);
  cursorState_ = wanted;
}

// The classic console: the page's cells in the PC's own attributes (the console keeps the PC's
// colour order), written as one block where the window shows it.
void ConsoleScreen::showChangesClassic(int /*lowestDrawnRow*/) {
  const PageModel::Page& page = model().page(model().visiblePage());
  std::array<CHAR_INFO, kRows * kColumns> cells{};
  for (size_t at = 0; at < cells.size(); ++at) {
    cells[at].Char.UnicodeChar = static_cast<WCHAR>(text::unicodeOf(page[at].code));
    const int foreground = colours_ ? page[at].foreground & 15 : 7 | (page[at].foreground & 8);
    const int background = colours_ ? page[at].background & 7 : 0;
    cells[at].Attributes = static_cast<WORD>(foreground | background << 4);
  }
  SMALL_RECT region{static_cast<SHORT>(columnOffset_), static_cast<SHORT>(rowOffset_),
                    static_cast<SHORT>(columnOffset_ + kColumns - 1),
                    static_cast<SHORT>(rowOffset_ + kRows - 1)};
  (void)WriteConsoleOutputW(page_, cells.data(), COORD{kColumns, kRows}, COORD{0, 0}, &region);
  const bool shown = model().cursorShown() && model().activePage() == model().visiblePage();
  CONSOLE_CURSOR_INFO cursor{25, shown ? TRUE : FALSE};
  (void)SetConsoleCursorInfo(page_, &cursor);
  if (shown) {
    const int column = model().cursorColumn() > kColumns ? kColumns : model().cursorColumn();
    (void)SetConsoleCursorPosition(page_,
                                   COORD{static_cast<SHORT>(column - 1 + columnOffset_),
                                         static_cast<SHORT>(model().cursorRow() - 1 + rowOffset_)});
  }
}

void ConsoleScreen::noteCut(int lowestDrawnRow) {
  if (windowColumns_ >= kColumns && windowRows_ >= lowestDrawnRow) return;
  cut_ = true;
  cutRows_ = windowRows_;
  cutColumns_ = windowColumns_;
}

void ConsoleScreen::itemComing(std::string_view item, bool endsLine) {
  if (model().activePage() != 0) return;
  const TerminalStrings strings = terminalStrings(/*utf8=*/true);
  const bool coloured = errorTakesSequences_;
  std::string written;
  if (coloured) written += colourStrings(model().foreground(), model().background(), strings);
  if (model().breaksBefore(item.size())) written += '\n';
  written += localeCharacters(item, strings);
  if (coloured) written += strings.reset;
  if (endsLine) written += '\n';
  (void)std::fwrite(written.data(), 1, written.size(), stderr);
  (void)std::fflush(stderr);
}

void ConsoleScreen::messageLineComing(std::string_view line) {
  std::string written;
  if (errorTakesSequences_) written += "\x1b[0m";
  written += line;
  written += '\n';
  (void)std::fwrite(written.data(), 1, written.size(), stderr);
  (void)std::fflush(stderr);
}

void ConsoleScreen::toneStarted(int frequency, long double ticks) {
  if (released_) return;
  // Beep returns when the tone ends: it sounds on a thread of its own while the run goes on, and
  // ends with the process.
  const DWORD milliseconds = static_cast<DWORD>(ticks * 1000 / 18.2L);
  std::thread([frequency, milliseconds] {
    (void)Beep(static_cast<DWORD>(frequency), milliseconds);
  }).detach();
}

void ConsoleScreen::consoleReleased() {
  if (released_) return;
  released_ = true;
  if (drawing_) leave();
  if (!cut_) return;
  (void)std::fprintf(stderr,
                     "%sthe window (%d columns by %d rows) was too small for the %d by %d "
                     "screen; part of it was not shown\n",
                     text::kProgramPrefix, cutColumns_, cutRows_, kColumns, kRows);
  (void)std::fflush(stderr);
}

}  // namespace

std::unique_ptr<TextScreen> openTerminalScreen() {
  if (!standardOutputIsTerminal()) return nullptr;
  const bool virtualTerminal = lookUpTerminal();
  if (virtualTerminal) {
    // Standard error shows the trap's lines in colour on the same console.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode) != 0) {
      (void)SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
  }
  return std::make_unique<ConsoleScreen>(virtualTerminal);
}

}  // namespace console
