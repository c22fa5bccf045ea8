#include "console/ansi_art.h"

#include <algorithm>

#include "console/terminal_strings.h"

namespace console {
namespace {

constexpr char kReset[] = "\x1b[0m";
constexpr char kClearAndHome[] = "\x1b[2J\x1b[1;1H";
constexpr char kEndOfFile = 26;

// `count` bytes of `value`, lowest first.
std::string littleEndian(uint64_t value, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += static_cast<char>(value >> (8 * k) & 0xFF);
  return out;
}

// `text` in a field of `width` bytes: printable ASCII kept, the rest "?", blanks after it.
std::string field(std::string_view text, size_t width) {
  std::string out;
  for (const char byte : text.substr(0, std::min(text.size(), width))) {
    out += byte >= 32 && byte < 127 ? byte : '?';
  }
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::string sgrSequence(int foreground, int background) {
  std::string out = "\x1b[0;";
  if ((foreground & 8) != 0) out += "1;";
  out += "3" + std::to_string(kTerminalColour[static_cast<size_t>(foreground & 7)]) + ";";
  out += "4" + std::to_string(kTerminalColour[static_cast<size_t>(background & 7)]) + "m";
  return out;
}

std::string sauceRecord(std::string_view title, std::string_view date, uint64_t fileSize,
                        uint64_t lines) {
  std::string record = "SAUCE00";
  record += field(title, 35);
  record += field("", 20);  // author
  record += field("", 20);  // group
  record += field(date, 8);
  record += littleEndian(std::min<uint64_t>(fileSize, UINT32_MAX), 4);
  record += '\x01';               // data type: characters
  record += '\x01';               // file type: ANSI
  record += littleEndian(80, 2);  // columns
  record += littleEndian(std::min<uint64_t>(lines, UINT16_MAX), 2);
  record += littleEndian(0, 4);     // the two other numbers
  record += '\0';                   // no comment lines
  record += '\0';                   // flags: none
  record += std::string(22, '\0');  // no font named
  return record;
}

void AnsiArt::append(std::string_view bytes, std::string* out) {
  out->append(bytes);
  size_ += bytes.size();
}

void AnsiArt::add(const StyledText& pieces, std::string* out) {
  for (const StyledPiece& piece : pieces) {
    switch (piece.kind) {
      case StyledPiece::Kind::clear:
        if (foreground_ != kTerminalColours) append(kReset, out);
        foreground_ = background_ = kTerminalColours;
        append(kClearAndHome, out);
        break;
      case StyledPiece::Kind::lineEnd:
        if (!lineOpen_) lines_ += 1;
        lineOpen_ = false;
        append("\r\n", out);
        break;
      case StyledPiece::Kind::text: {
        if (piece.codes.empty()) break;
        if (!lineOpen_) lines_ += 1;
        lineOpen_ = true;
        if (piece.foreground != foreground_ || piece.background != background_) {
          append(piece.foreground == kTerminalColours
                     ? std::string(kReset)
                     : sgrSequence(piece.foreground, piece.background),
                 out);
          foreground_ = piece.foreground;
          background_ = piece.background;
        }
        std::string codes = piece.codes;
        for (char& code : codes) {
          if (static_cast<uint8_t>(code) < 32 || code == 127) code = '?';
        }
        append(codes, out);
        break;
      }
    }
  }
}

void AnsiArt::finish(std::string_view title, std::string_view date, std::string* out) {
  if (foreground_ != kTerminalColours) append(kReset, out);
  foreground_ = background_ = kTerminalColours;
  const uint64_t size = size_;
  append(std::string(1, kEndOfFile), out);
  append(sauceRecord(title, date, size, lines_), out);
}

}  // namespace console
