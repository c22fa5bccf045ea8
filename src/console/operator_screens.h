// The two screens the operator sees during a run, both on page 1: the welcome screen with its
// pause, and the framed progress panel with its 50-step bar.
#pragma once

#include <cstdint>

#include "console/text_screen.h"
#include "text/clock.h"

namespace console {

// moveCursor (row, column, hidden), then setColours.
void placeAndColour(TextScreen* screen, int row, int column, int foreground, int background);

// Clears page 1, draws the welcome screen and waits out its pause (none when the screen is not
// shown). A stop request ends the pause early and raises the stop.
void showWelcomeScreen(TextScreen* screen, const text::Clock& clock);
// Clears page 1 and draws the panel with the "Gathering data" label.
void showProgressPanel(TextScreen* screen);
// Replaces "Gathering data" by "Progress".
void showProgressLabel(TextScreen* screen);
// Draws the bar cell of step 1 to 50 and relights a scale label after steps 1, 24 and 49.
void drawProgressStep(TextScreen* screen, int64_t step);

}  // namespace console
