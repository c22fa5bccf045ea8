// Styled text as an ANSI art file, the form boards that show ANSI take: the code page 437 codes
// as they are, colours as SGR sequences, CR LF line ends, and a SAUCE record at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/styled_text.h"

namespace console {

// The SGR sequence of PC foreground 0 to 15 on PC background 0 to 15: "\x1b[0;1;37;44m" for
// 15 on 1. A bright foreground is bold with its base colour; a background of 8 to 15 is 0 to 7.
std::string sgrSequence(int foreground, int background);

// The 128 bytes of a SAUCE record for an ANSI file of `fileSize` bytes (before its end-of-file
// byte) and `lines` lines, 80 columns wide: `title` cut or padded with blanks to 35 bytes, every
// byte outside printable ASCII as "?"; `date` as "CCYYMMDD".
std::string sauceRecord(std::string_view title, std::string_view date, uint64_t fileSize,
                        uint64_t lines);

// An ANSI file written piece by piece.
class AnsiArt {
 public:
  // Appends the bytes of `pieces` to `out`. Text keeps its codes, save those below 32 and 127,
  // which become "?" so that no text moves the cursor or starts a sequence; a change of colours
  // sends its SGR sequence; a clear resets the colours and clears the screen to its top left.
  void add(const StyledText& pieces, std::string* out);
  // Appends the ending: the colours reset when any were set, the end-of-file byte 26 and the
  // SAUCE record with `title` and `date`.
  void finish(std::string_view title, std::string_view date, std::string* out);

 private:
  void append(std::string_view bytes, std::string* out);

  int foreground_ = kTerminalColours;
  int background_ = kTerminalColours;
  uint64_t size_ = 0;   // bytes appended so far
  uint64_t lines_ = 0;  // lines begun so far
  bool lineOpen_ = false;
};

}  // namespace console
