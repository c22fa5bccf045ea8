// Byte-string texts of 0 to 32767 bytes (code page 437, any byte including 0) and the operations
// the reports, screens and scans are built from. Every failure raises a numbered RunError:
// 5 for an illegal argument or a text longer than 32767 bytes, 14 when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

using Text = std::string;

inline constexpr int64_t kMaxTextLength = 32767;
// The longest line a file may hold: one less than the longest text.
inline constexpr size_t kMaxLineLength = static_cast<size_t>(kMaxTextLength - 1);

int64_t textLength(std::string_view s);
// Raises 5 when the result would be longer than 32767 bytes.
Text concatText(std::string_view a, std::string_view b);
bool textEquals(std::string_view a, std::string_view b);
// n < 0 raises 5; n at or past the end gives s whole.
Text leftPart(std::string_view s, int64_t n);
// Only the bytes a to z change.
Text upperCase(std::string_view s);
// Only byte 32 counts as a blank.
Text trimLeading(std::string_view s);
Text trimTrailing(std::string_view s);
// A code outside 0 to 255 raises 5.
Text charFromCode(int64_t code);
// count < 0 or count > 32767 raises 5.
Text repeatChar(int64_t count, unsigned char code);
Text blanks(int64_t count);

}  // namespace text
