#include "analysis/area_tally.h"

#include <string>

#include "text/numbers.h"
#include "text/run_error.h"

namespace analysis {

text::ParsedInteger parsedAreaNumber(std::string_view numberText) {
  text::ParsedInteger parsed = text::parseInteger16(numberText);
  if (!parsed.error) return parsed;
  const std::string quoted = "area number \"" + std::string(numberText) + "\"";
  if (parsed.error->number == text::kOverflow) parsed.error->reason = quoted + " out of range";
  if (parsed.error->number == text::kTypeMismatch) {
    parsed.error->reason = quoted + " has a type mark that does not fit it";
  }
  return parsed;
}

bool tallyLine(std::string_view line, int64_t lineNumber, ScanState* state) {
  const bool runOn = numbersRunOn(state->areaCount);
  for (size_t at = line.find('('); at != std::string_view::npos; at = line.find('(', at + 1)) {
    if (!isMarkerAt(line.data(), at, line.size())) continue;
    if (auto error = countMarker(numberTextAt(line.data(), at, line.size(), runOn), state)) {
      state->failAt(std::move(*error), lineNumber);
      return false;
    }
  }
  return true;
}

}  // namespace analysis
