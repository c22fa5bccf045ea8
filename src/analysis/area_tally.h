// The markers of a line and the area numbers after them. A marker is "(AREA " with its four
// letters in any case and a real blank; its number text is the up to 3 bytes after it within the
// line, read with parseNumber and rounded with roundToInt16.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "run/run_state.h"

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

// The area number a number text names. Raises 6 beyond -32768..32767 and 13 for a type mark
// that does not fit its number.
int64_t areaNumberOf(std::string_view numberText);

// One marker: it counts in totalDownloads, and in the row its number names when the table has
// such a row (a negative number or one past the last row counts nowhere else).
void countMarker(std::string_view numberText, run::RunState* state);

// Every marker of one line as the line reader delivered it.
void tallyLine(std::string_view line, run::RunState* state);

}  // namespace analysis
