// The markers of a line and the area numbers after them. A marker is "(AREA " with its four
// letters in any case and a real blank; its number text is the up to 3 bytes after it within the
// line, read with parseNumber and rounded with roundToInt16.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "analysis/run_state.h"

namespace analysis {

inline constexpr size_t kMarkerLength = 6;
inline constexpr size_t kNumberTextLength = 3;

// Whether the 6 bytes at `bytes` are the marker; all 6 must be readable.
inline bool isMarker(const char* bytes) {
  constexpr uint32_t kLetters = std::bit_cast<uint32_t>(std::array<char, 4>{'A', 'R', 'E', 'A'});
  constexpr uint32_t kUpperCase = 0xDFDFDFDFu;  // clears the bit that makes a to z small
  uint32_t letters = 0;
  std::memcpy(&letters, bytes + 1, sizeof letters);
  return bytes[0] == '(' && (letters & kUpperCase) == kLetters && bytes[5] == ' ';
}

// Bytes that can continue a decimal number after its digits, are ignored inside it, or are type
// marks; after a run of digits any other byte ends the number and changes nothing.
inline constexpr std::array<bool, 256> kMayFollowDigits = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view(".EeDd \t\n\r%&!#+-")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

// The area number of a text read by the numeric parse: anything but plain digits.
int64_t parsedAreaNumber(std::string_view numberText);

// The area number a number text names. Raises 6 beyond -32768..32767 and 13 for a type mark
// that does not fit its number.
inline int64_t areaNumberOf(std::string_view numberText) {
  // Digits alone, or digits ended by a byte that ends every number, such as ")": the value
  // parseNumber gives for them, without the general reading.
  size_t digits = 0;
  int64_t value = 0;
  while (digits < numberText.size() && numberText[digits] >= '0' && numberText[digits] <= '9') {
    value = value * 10 + (numberText[digits] - '0');
    digits += 1;
  }
  if (numberText.empty()) return 0;
  if (digits > 0 && (digits == numberText.size() ||
                     !kMayFollowDigits[static_cast<unsigned char>(numberText[digits])])) {
    return value;
  }
  return parsedAreaNumber(numberText);
}

// One marker: it counts in totalDownloads, and in the row its number names when the table has
// such a row (a negative number or one past the last row counts nowhere else).
inline void countMarker(std::string_view numberText, analysis::RunState* state) {
  state->totalDownloads += 1;
  const int64_t area = areaNumberOf(numberText);
  std::vector<analysis::AreaEntry>& rows = state->areas.rows;
  if (area >= 0 && static_cast<uint64_t>(area) < rows.size()) rows[area].downloads += 1;
}

// Every marker of one line as the line reader delivered it.
void tallyLine(std::string_view line, analysis::RunState* state);

}  // namespace analysis
