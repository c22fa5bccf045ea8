#include "analysis/area_tally.h"

#include <algorithm>

#include "text/numbers.h"

namespace analysis {
namespace {

// Bytes that can continue a decimal number after its digits, are ignored inside it, or are type
// marks; after a run of digits any other byte ends the number and changes nothing.
constexpr std::array<bool, 256> kMayFollowDigits = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view(".EeDd \t\n\r%&!#+-")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int64_t areaNumberOf(std::string_view numberText) {
  // Digits alone, or digits ended by a byte that ends every number, such as ")": the value
  // parseNumber gives for them, without the general reading.
  size_t digits = 0;
  int64_t value = 0;
  while (digits < numberText.size() && isDigit(numberText[digits])) {
    value = value * 10 + (numberText[digits] - '0');
    digits += 1;
  }
  if (numberText.empty()) return 0;
  if (digits > 0 && (digits == numberText.size() ||
                     !kMayFollowDigits[static_cast<unsigned char>(numberText[digits])])) {
    return value;
  }
  return text::roundToInt16(text::parseNumber(numberText));
}

void countMarker(std::string_view numberText, run::RunState* state) {
  state->totalDownloads += 1;
  const int64_t area = areaNumberOf(numberText);
  std::vector<run::AreaEntry>& rows = state->areas.rows;
  if (area >= 0 && static_cast<uint64_t>(area) < rows.size()) rows[area].downloads += 1;
}

void tallyLine(std::string_view line, run::RunState* state) {
  for (size_t at = line.find('(');
       at != std::string_view::npos && at + kMarkerLength <= line.size();
       at = line.find('(', at + 1)) {
    if (isMarker(line.data() + at))
      countMarker(line.substr(at + kMarkerLength, kNumberTextLength), state);
  }
}

}  // namespace analysis
