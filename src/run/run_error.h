// A numbered error ends the run; the error trap is the only place that catches it.
#pragma once

#include <string_view>

namespace run {

// The error that ends the run. `number` is the catalogue number (5, 6, 11, 13, 14, 25, 52...);
// a stop requested by a signal carries number 0 and the signal in `signal`.
struct RunError {
  int number = 0;
  int signal = 0;
};

// Raises error `number`: abandons the work in progress and hands the number to the trap.
[[noreturn]] void raiseError(int number);

// The catalogue name of an error number ("Illegal function call" for 5), or "" if it has none.
std::string_view errorName(int number);

}  // namespace run
