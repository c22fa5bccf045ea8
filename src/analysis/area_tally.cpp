#include "analysis/area_tally.h"

#include "text/numbers.h"

namespace analysis {

int64_t parsedAreaNumber(std::string_view numberText) {
  return text::roundToInt16(text::parseNumber(numberText));
}

void tallyLine(std::string_view line, analysis::RunState* state) {
  for (size_t at = line.find('('); at != std::string_view::npos; at = line.find('(', at + 1)) {
    if (isMarkerAt(line.data(), at, line.size()))
      countMarker(numberTextAt(line.data(), at, line.size()), state);
  }
}

}  // namespace analysis
