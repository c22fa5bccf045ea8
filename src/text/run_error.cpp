#include "text/run_error.h"

namespace text {

void raiseError(int number) { throw RunError{number, 0}; }

}  // namespace text
