// How test messages show the colours of a cell: "14 on 1", "15 on 7 blinking". Every test that
// compares Colours includes it, so that all of them print the colours alike.
#pragma once

#include <ostream>

#include "console/page_model.h"

// In the namespace of Colours, where the test framework's printers look for it.
namespace console {

inline std::ostream& operator<<(std::ostream& out, const Colours& colours) {
  return out << colours.foreground << " on " << colours.background
             << (colours.blink ? " blinking" : "");
}

}  // namespace console
