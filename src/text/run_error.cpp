#include "text/run_error.h"

#include <utility>

namespace text {

void raiseError(int number) { raiseError(number, 0); }

void raiseError(int number, int hostError) {
  RunError error;
  error.number = number;
  error.hostError = hostError;
  throw error;
}

void raiseError(RunError error) { throw std::move(error); }

}  // namespace text
