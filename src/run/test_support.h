// Helpers shared by the unit tests.
#pragma once

#include <functional>

#include "run/run_error.h"

namespace run {

// The number of the RunError that `action` raises, or -1 when it raises none.
inline int errorNumberOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.number;
  }
  return -1;
}

}  // namespace run
