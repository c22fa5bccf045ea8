// The marker of a download: "(AREA " with its four letters in any case and a real blank, wholly
// within its line; its number text is the up to 3 bytes after it within the line. On a board of
// more than 999 areas, a number text of 3 digits runs on over the digits right after it (read as
// plain digits past 32767 areas, where the numeric parse would overflow). Every
// path of the scan, fast or slow, decides markers and number texts here.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace analysis {

inline constexpr size_t kMarkerLength = 6;
inline constexpr size_t kNumberTextLength = 3;
// The most areas that number texts of 3 bytes can name; with more, texts of digits run on.
inline constexpr int64_t kMostShortNumberedAreas = 999;

// The most areas that the numeric parse of a number text can name (a 16-bit integer); with more,
// a run-on text of digits is read as plain digits, however many.
inline constexpr int64_t kMostParsedAreas = 32767;

// Whether number texts of 3 digits take the digits after them, on a board of `areaCount` areas.
inline bool numbersRunOn(int64_t areaCount) { return areaCount > kMostShortNumberedAreas; }
// Whether run-on number texts are read as plain digits, on a board of `areaCount` areas.
inline bool numbersPastParse(int64_t areaCount) { return areaCount > kMostParsedAreas; }

inline bool isDigit(char byte) { return static_cast<unsigned char>(byte - '0') < 10; }

// Whether the 6 bytes at `bytes` are the marker; all 6 must be readable.
inline bool isMarker(const char* bytes) {
  constexpr uint32_t kLetters = std::bit_cast<uint32_t>(std::array<char, 4>{'A', 'R', 'E', 'A'});
  constexpr uint32_t kUpperCase = 0xDFDFDFDFu;  // clears the bit that makes a to z small
  uint32_t letters = 0;
  std::memcpy(&letters, bytes + 1, sizeof letters);
  return bytes[0] == '(' && (letters & kUpperCase) == kLetters && bytes[5] == ' ';
}

// Whether a marker starts at `at` of `data`, in a line that ends at `lineEnd` (the position of
// its line end, or the end of a line text). A marker holds no CR, so in bytes whose every CR ends
// its line any CR after the line's end serves as lineEnd as well. No byte at or past lineEnd is
// looked at.
inline bool isMarkerAt(const char* data, size_t at, size_t lineEnd) {
  return at + kMarkerLength <= lineEnd && isMarker(data + at);
}

// The number text of the marker at `at` (as isMarkerAt found it) in a line that ends at
// `lineEnd`: the up to 3 bytes after the marker before lineEnd, and with `runOn` (numbersRunOn)
// after 3 digits the digits that follow them before lineEnd. With a later CR as lineEnd (see
// isMarkerAt), a line that ends within those 3 bytes gives a text that runs on past its CR; digits
// never do, since a CR is none.
inline std::string_view numberTextAt(const char* data, size_t at, size_t lineEnd, bool runOn) {
  const size_t start = at + kMarkerLength;
  size_t length = std::min(kNumberTextLength, lineEnd - start);
  if (runOn && length == kNumberTextLength && isDigit(data[start]) && isDigit(data[start + 1]) &&
      isDigit(data[start + 2])) {
    while (start + length < lineEnd && isDigit(data[start + length])) ++length;
  }
  return {data + start, length};
}

}  // namespace analysis
