// The console a real run uses: the terminal when standard output is one, otherwise a screen
// that draws nothing.
#pragma once

#include <memory>

#include "console/text_screen.h"

namespace console {

std::unique_ptr<TextScreen> openRealConsole();

}  // namespace console
