#include "analysis/area_tally.h"

#include "text/numbers.h"

namespace analysis {

int64_t parsedAreaNumber(std::string_view numberText) {
  return text::roundToInt16(text::parseNumber(numberText));
}

void tallyLine(std::string_view line, analysis::RunState* state) {
  for (size_t at = line.find('(');
       at != std::string_view::npos && at + kMarkerLength <= line.size();
       at = line.find('(', at + 1)) {
    if (isMarker(line.data() + at))
      countMarker(line.substr(at + kMarkerLength, kNumberTextLength), state);
  }
}

}  // namespace analysis
