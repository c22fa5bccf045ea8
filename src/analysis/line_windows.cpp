#include "analysis/line_windows.h"

#include "analysis/window_look.h"

namespace analysis {

size_t findParens(const char* data, size_t from, size_t to, size_t* positions, size_t capacity,
                  size_t* next) {
  return vectorSide().parens(data, from, to, positions, capacity, next);
}

}  // namespace analysis
