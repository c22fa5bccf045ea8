/*
 * Finds the markers of a line and counts them through countMarker, and gives the slower numeric
 * reading that areaNumberOf falls back on when a text is not plain digits.
 */
#include "analysis/area_tally.h"

#include <string>

#include "text/numbers.h"
#include "text/run_error.h"

namespace analysis {

int64_t parsedAreaNumber(std::string_view numberText) {
  try {
    return text::roundToInt16(text::parseNumber(numberText));
  } catch (text::RunError& error) {
    const std::string quoted = "area number \"" + std::string(numberText) + "\"";
    if (error.number == text::kOverflow) error.reason = quoted + " out of range";
    if (error.number == text::kTypeMismatch) {
      error.reason = quoted + " has a type mark that does not fit it";
    }
    throw;
  }
}

void tallyLine(std::string_view line, analysis::RunState* state) {
  const bool runOn = numbersRunOn(state->areas.areaCount);
  // Resumes one byte past each "(", not past the marker, so both markers in "(AREA (AREA 3)"
  // count.
  for (size_t at = line.find('('); at != std::string_view::npos; at = line.find('(', at + 1)) {
    if (isMarkerAt(line.data(), at, line.size()))
      countMarker(numberTextAt(line.data(), at, line.size(), runOn), state);
  }
}

}  // namespace analysis
