// Code page 437, the character set of the screens and the bulletins, as Unicode: every one of
// the 256 codes stands for a character, the codes below 32 and 127 for the glyphs a PC shows for
// them (code 0 a blank).
#pragma once

#include <cstdint>
#include <string>

namespace text {

// The Unicode character that `code` shows.
char32_t unicodeOf(uint8_t code);
// Appends the UTF-8 bytes of the character that `code` shows.
void appendUtf8(uint8_t code, std::string* out);

}  // namespace text
