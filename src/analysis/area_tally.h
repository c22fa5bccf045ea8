// The area numbers the markers name (analysis/marker.h), and their counts in the area table. A
// number text is read with parseNumber and rounded with roundToInt16.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/log_plan.h"
#include "analysis/marker.h"
#include "text/numbers.h"
#include "text/run_error.h"

namespace analysis {

// What a scan of the log, or of one byte range of it, has counted so far. Its lines are counted
// from the start of what it reads.
struct ScanState {
  int64_t processedLines = 0;      // lines scanned
  int64_t totalDownloads = 0;      // markers found
  std::vector<int64_t> downloads;  // by row: the markers that named each row's number
  int64_t areaCount = 0;           // of the board, which decides how number texts run on
  // A step is taken right after the line thresholds[progressStep]; progressStep 0 takes none.
  std::array<int64_t, kProgressSteps + 1> thresholds{};
  int64_t progressStep = 0;
  // The first number text that could not be read (6, 13) ends the scan, with its line.
  std::optional<text::RunError> numberError;
  std::string path;  // of the log, which every error names

  // Ends the scan at the number text whose error is `error`, in line `line` (which a number's
  // error of the catalogue names: 6, 13).
  void failAt(text::RunError error, int64_t line) {
    error.path = path;
    if (error.number == text::kOverflow || error.number == text::kTypeMismatch) error.line = line;
    numberError = std::move(error);
  }
};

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

// The area number of a text read by the numeric parse: anything but plain digits, or the error
// of the text, with the text quoted in its reason.
text::ParsedInteger parsedAreaNumber(std::string_view numberText);

// The area number a number text names, or its error: 6 beyond -32768..32767 and 13 for a type
// mark that does not fit its number, each with the text quoted in its reason.
inline text::ParsedInteger areaNumberOf(std::string_view numberText) {
  if (numberText.empty()) return {};
  if (numberText.size() <= kNumberTextLength) {
    std::array<char, kNumberTextLength + 1> padded{};
    std::copy(numberText.begin(), numberText.end(), padded.begin());
    // A text of 3 digits is whole here: numberTextAt has run it on wherever it goes on.
    if (const int64_t plain = plainAreaNumber({padded.data(), numberText.size()}, false);
        plain >= 0) {
      return {.value = plain, .error = std::nullopt};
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
inline void countInRow(int64_t area, ScanState* state) {
  if (area >= 0 && static_cast<uint64_t>(area) < state->downloads.size()) {
    state->downloads[static_cast<size_t>(area)] += 1;
  }
}

// One marker: it counts in totalDownloads, before its number text is read, and in the row its
// number names. Returns the error of a number text that cannot be read, which the caller places
// in its line.
inline std::optional<text::RunError> countMarker(std::string_view numberText, ScanState* state) {
  state->totalDownloads += 1;
  // Only a run-on text of digits is longer than 3 bytes.
  if (numberText.size() > kNumberTextLength && numbersPastParse(state->areaCount)) {
    countInRow(runOnAreaNumber(numberText), state);
    return std::nullopt;
  }
  text::ParsedInteger area = areaNumberOf(numberText);
  if (area.error) return std::move(area.error);
  countInRow(area.value, state);
  return std::nullopt;
}

// Every marker of one line as the line reader delivered it, the line being line `line` of the
// scan; false when a number text ended the scan.
bool tallyLine(std::string_view line, int64_t lineNumber, ScanState* state);

}  // namespace analysis
