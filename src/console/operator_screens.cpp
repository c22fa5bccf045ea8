#include "console/operator_screens.h"

#include <string>

#include "text/box_drawing.h"
#include "text/numbers.h"
#include "text/stop_request.h"

namespace console {
namespace {

constexpr char kLightShade = static_cast<char>(text::kLightShade);
constexpr char kDarkShade = static_cast<char>(text::kDarkShade);
constexpr char kVertical = static_cast<char>(text::kVertical);
constexpr char kTopRight = static_cast<char>(text::kTopRight);
constexpr char kBottomLeft = static_cast<char>(text::kBottomLeft);
constexpr char kHorizontal = static_cast<char>(text::kHorizontal);
constexpr char kBottomRight = static_cast<char>(text::kBottomRight);
constexpr char kTopLeft = static_cast<char>(text::kTopLeft);

constexpr std::string_view kWelcome = "Welcome to QX VORN Analyzer";
constexpr std::string_view kVersion = "v1.0";
constexpr std::string_view kNotice = "(C) QX VORN Analyzer authors. Share and enjoy";
static_assert(kNotice.size() == 45, "the notice stands under a rule of 45 cells");
constexpr std::string_view kTitle = "QX VORN Analyzer  v1.0";

constexpr int kSecondsPerDay = 86400;
constexpr int kPauseSeconds = 3;
constexpr int kPollMilliseconds = 5;

std::string repeated(char code, size_t count) { return std::string(count, code); }

// The time of day rounded to the nearest second (ties to even), counted on past midnight when
// the reading has gone below the one the pause started from.
int64_t secondNow(const text::Clock& clock, float startReading, bool* pastMidnight) {
  const float reading = text::secondsSinceMidnight(clock);
  if (reading < startReading) *pastMidnight = true;
  const int64_t second = text::roundToInt32(reading);
  // With a start of 86399 the pause waits for 86402; a reading of 1.6 after midnight rounds to 2
  // and counts as 86402, which ends it.
  return *pastMidnight ? second + kSecondsPerDay : second;
}

// Stands for 2 to 3 seconds: until a reading rounds to the start second + 3 or more. The screen
// is refreshed at each look at the clock, so that it keeps up with a window that changes size.
void pause(TextScreen* screen, const text::Clock& clock) {
  const float startReading = text::secondsSinceMidnight(clock);
  const int64_t start = text::roundToInt32(startReading);
  // Kept outside the loop so that midnight, once noticed, holds for the later readings.
  bool pastMidnight = false;
  // Rounding the start makes the length vary: 9.6 and 10.4 both start at 10 and end just past
  // 12.5, after about 2.9 and 2.1 seconds.
  while (text::compareInt32(start + kPauseSeconds, secondNow(clock, startReading, &pastMidnight)) >
         0) {
    // The stop request is looked at only when the wait returns false; if that call returns, the
    // pause goes on.
    if (!clock.waitMilliseconds(kPollMilliseconds)) text::raiseIfStopRequested();
    screen->refreshDisplay();
  }
}

// A screen drawn whole: what a person sees changes once, when the drawing is done.
class WholeDrawing {
 public:
  explicit WholeDrawing(TextScreen* screen) : screen_(screen) { screen_->holdDisplay(); }
  ~WholeDrawing() { screen_->releaseDisplay(); }
  WholeDrawing(const WholeDrawing&) = delete;
  WholeDrawing& operator=(const WholeDrawing&) = delete;

 private:
  TextScreen* screen_;
};

// Draws 62 cells from the cursor, columns 9 to 70 in the panel. The closing printLine leaves the
// cursor at the start of the next row, so the caller must place it again for each row.
void drawBoxRow(TextScreen* screen, char left, char fill, char right) {
  screen->printText(std::string(1, left));
  screen->printText(repeated(fill, 60));
  screen->printLine(std::string(1, right));
}

}  // namespace

// Passes 0 rather than kVisibilityUnchanged, so it sets the cursor's visibility as well as its
// place.
void placeAndColour(TextScreen* screen, int row, int column, int foreground, int background) {
  screen->moveCursor(row, column, 0);
  screen->setColours(foreground, background);
}

void showWelcomeScreen(TextScreen* screen, const text::Clock& clock) {
  {
    const WholeDrawing drawing(screen);
    screen->clearScreen();
    placeAndColour(screen, 5, 26, 9, 0);
    screen->printLine(kWelcome);
    placeAndColour(screen, 6, 38, 14, 0);
    screen->printLine(kVersion);
    placeAndColour(screen, 20, 18, 7, 0);
    screen->printLine(repeated(kHorizontal, 45));
    placeAndColour(screen, 21, 18, 9, 0);
    screen->printLine(kNotice);
  }
  if (screen->isShown()) pause(screen, clock);
}

void showProgressPanel(TextScreen* screen) {
  const WholeDrawing drawing(screen);
  screen->clearScreen();
  placeAndColour(screen, 4, 9, 7, 1);
  drawBoxRow(screen, kTopLeft, kHorizontal, kTopRight);
  for (int row = 5; row <= 14; ++row) {
    screen->moveCursor(row, 9, kVisibilityUnchanged);
    drawBoxRow(screen, kVertical, ' ', kVertical);
  }
  placeAndColour(screen, 14, 9, 7, 1);
  drawBoxRow(screen, kBottomLeft, kHorizontal, kBottomRight);
  placeAndColour(screen, 6, 28, 15, 1);
  screen->printLine(kTitle);
  placeAndColour(screen, 12, 15, 0, 1);
  screen->printLine("0");
  placeAndColour(screen, 12, 38, 0, 1);
  screen->printLine("50");
  placeAndColour(screen, 12, 62, 0, 1);
  screen->printLine("100");
  placeAndColour(screen, 10, 15, 9, 0);
  screen->printLine(repeated(kLightShade, 49));
  placeAndColour(screen, 8, 33, 14, 1);
  screen->printLine("Gathering data");
}

void showProgressLabel(TextScreen* screen) {
  const WholeDrawing drawing(screen);
  screen->moveCursor(8, 33, kVisibilityUnchanged);
  screen->printLine(repeated(' ', 17));
  screen->setColours(14, 1);
  screen->moveCursor(8, 36, kVisibilityUnchanged);
  screen->printLine("Progress");
}

void drawProgressStep(TextScreen* screen, int64_t step) {
  const WholeDrawing drawing(screen);
  screen->moveCursor(10, static_cast<int>(step + 14), kVisibilityUnchanged);
  screen->setColours(9, 0);
  screen->printLine(std::string(1, kDarkShade));
  screen->setColours(15, 0);
  if (step == 1) {
    placeAndColour(screen, 12, 15, 7, 1);
    screen->printLine("0");
  } else if (step == 24) {
    placeAndColour(screen, 12, 38, 7, 1);
    screen->printLine("50");
  } else if (step == 49) {
    placeAndColour(screen, 12, 62, 7, 1);
    screen->printLine("100");
  }
}

}  // namespace console
