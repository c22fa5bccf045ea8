// The area numbers the markers name (analysis/marker.h), and their counts in the area table. A
// number text is read with parseNumber and rounded with roundToInt16.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/marker.h"
#include "analysis/run_state.h"

namespace analysis {

// Bytes that end a number after its digits and change nothing: all but those that can continue
// a decimal number, are ignored inside it, or are type marks.
inline constexpr std::array<bool, 256> kEndsNumber = [] {
  std::array<bool, 256> table{};
  table.fill(true);
  for (const char c : std::string_view(".EeDd \t\n\r%&!#+-")) {
    table[static_cast<unsigned char>(c)] = false;
  }
  return table;
}();

// The area number of a number text of digits alone or ended by a byte that ends every number
// (such as ")"), as parseNumber gives it; -1 when the text may be anything else. Looks at the 4
// bytes from numberText.data(), which must be readable: after a text shorter than 3 bytes must
// come a byte that is no digit, and the digits of such a text count only when that byte ends a
// number too (as the NUL of a padded copy does). With `runOn` (numbersRunOn), 3 digits followed
// by a fourth are left to the general reading, which takes the run-on text. Written without
// branches on the digits, whose count varies from marker to marker.
inline int64_t plainAreaNumber(std::string_view numberText, bool runOn) {
  const char* text = numberText.data();
  const auto d0 = static_cast<unsigned>(static_cast<unsigned char>(text[0])) - '0';
  const auto d1 = static_cast<unsigned>(static_cast<unsigned char>(text[1])) - '0';
  const auto d2 = static_cast<unsigned>(static_cast<unsigned char>(text[2])) - '0';
  const unsigned first = d0 < 10 ? 1 : 0;
  const unsigned second = first & (d1 < 10 ? 1 : 0);
  const unsigned third = second & (d2 < 10 ? 1 : 0);
  const unsigned digits = first + second + third;
  const unsigned runsOn = third & (runOn ? 1 : 0) &
                          (static_cast<unsigned>(static_cast<unsigned char>(text[3])) - '0' < 10);
  const bool whole =
      runsOn == 0 && (digits == 3 || kEndsNumber[static_cast<unsigned char>(text[digits])]);
  const int64_t one = d0;
  const int64_t two = one * 10 + d1;
  const int64_t three = two * 10 + d2;
  const int64_t value = digits == 3 ? three : digits == 2 ? two : one;
  return digits != 0 && whole ? value : -1;
}

// The area number of a text read by the numeric parse: anything but plain digits. Its errors
// carry the text in their reason.
int64_t parsedAreaNumber(std::string_view numberText);

// The area number a number text names. Raises 6 beyond -32768..32767 and 13 for a type mark
// that does not fit its number, each with the text quoted in its reason.
inline int64_t areaNumberOf(std::string_view numberText) {
  if (numberText.empty()) return 0;
  if (numberText.size() <= kNumberTextLength) {
    std::array<char, kNumberTextLength + 1> padded{};
    std::copy(numberText.begin(), numberText.end(), padded.begin());
    // A text of 3 digits is whole here: numberTextAt has run it on wherever it goes on.
    if (const int64_t plain = plainAreaNumber({padded.data(), numberText.size()}, false);
        plain >= 0) {
      return plain;
    }
  }
  return parsedAreaNumber(numberText);
}

// The area number of a run-on text of digits (longer than 3) on a board of more areas than the
// numeric parse can name: the digits as they stand; -1, which counts nowhere, for more digits
// than any board has areas.
inline int64_t runOnAreaNumber(std::string_view digits) {
  if (digits.size() > 18) return -1;
  int64_t value = 0;
  for (const char digit : digits) value = value * 10 + (digit - '0');
  return value;
}

// Counts one download in the row that `area` names, when the table has such a row (a negative
// number or one past the last row counts nowhere).
inline void countInRow(int64_t area, analysis::AreaTable* areas) {
  if (area >= 0 && static_cast<uint64_t>(area) < areas->rows.size()) {
    areas->rows[area].downloads += 1;
  }
}

// One marker: it counts in totalDownloads, before its number text is read (which may raise the
// text's error), and in the row its number names.
inline void countMarker(std::string_view numberText, analysis::RunState* state) {
  state->totalDownloads += 1;
  // Only a run-on text of digits is longer than 3 bytes.
  if (numberText.size() > kNumberTextLength && numbersPastParse(state->areas.areaCount)) {
    countInRow(runOnAreaNumber(numberText), &state->areas);
    return;
  }
  countInRow(areaNumberOf(numberText), &state->areas);
}

// Every marker of one line as the line reader delivered it.
void tallyLine(std::string_view line, analysis::RunState* state);

}  // namespace analysis
