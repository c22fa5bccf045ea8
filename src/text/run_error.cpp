/*
 * Gathers the loose details of a failure into one RunError and throws it; the path is copied,
 * since the details only view the raiser's text.
 */
#include "text/run_error.h"

#include <utility>

namespace text {

RunError makeError(int number, ErrorDetails details) {
  RunError error;
  error.number = number;
  error.signal = details.signal;
  error.hostError = details.hostError;
  error.path = details.path;
  error.line = details.line;
  error.reason = std::move(details.reason);
  return error;
}

void raiseError(int number, ErrorDetails details) { throw makeError(number, std::move(details)); }

void raiseError(RunError error) { throw std::move(error); }

}  // namespace text
