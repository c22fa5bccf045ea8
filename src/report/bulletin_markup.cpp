#include "report/bulletin_markup.h"

#include <algorithm>
#include <utility>

namespace report {
namespace {

using console::StyledPiece;

constexpr std::string_view kClear = "@CLS@";
// The longest code, "@CLS@": a block's end cuts at most its first four bytes.
constexpr size_t kLongestCode = kClear.size();

// The value of a hex digit in either case, or -1.
int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

// Whether a colour code "@XY@" starts at `at`.
bool colourCodeAt(std::string_view bytes, size_t at) {
  // The length test comes first, so the reads after it stay inside `bytes`: in "x@1F" the code
  // would start at 1 and need 5 bytes of 4.
  return at + 4 <= bytes.size() && bytes[at] == '@' && hexValue(bytes[at + 1]) >= 0 &&
         hexValue(bytes[at + 2]) >= 0 && bytes[at + 3] == '@';
}

// Whether `rest`, which starts with "@" and is shorter than a whole code, could still become
// one with the bytes that follow it.
bool mayBecomeCode(std::string_view rest) {
  if (kClear.starts_with(rest)) return true;
  if (rest.size() >= 4) return false;
  for (size_t k = 1; k < rest.size(); ++k) {
    if (k < 3 && hexValue(rest[k]) < 0) return false;
  }
  return true;
}

}  // namespace

void MarkupReader::addCode(char code) {
  if (!text_.codes.empty() &&
      (text_.foreground != foreground_ || text_.background != background_)) {
    handOnText();
  }
  text_.foreground = foreground_;
  text_.background = background_;
  text_.codes.push_back(code);
}

void MarkupReader::handOnText() {
  if (text_.codes.empty()) return;
  sink_(text_);
  text_.codes.clear();
}

size_t MarkupReader::readSome(std::string_view bytes, bool more) {
  size_t at = 0;
  if (afterCr_ && !bytes.empty()) {
    afterCr_ = false;
    if (bytes[0] == '\n') at = 1;
  }
  while (at < bytes.size()) {
    const char byte = bytes[at];
    if (byte == '@') {
      const std::string_view rest = bytes.substr(at);
      if (rest.starts_with(kClear)) {
        handOnText();
        sink_(StyledPiece{StyledPiece::Kind::clear, "", console::kTerminalColours,
                          console::kTerminalColours});
        at += kClear.size();
        continue;
      }
      if (colourCodeAt(bytes, at)) {
        foreground_ = hexValue(bytes[at + 2]);
        background_ = hexValue(bytes[at + 1]);
        at += 4;
        continue;
      }
      if (more && rest.size() < kLongestCode && mayBecomeCode(rest)) break;
      addCode(byte);
      at += 1;
    } else if (byte == '\r') {
      handOnText();
      sink_(StyledPiece{StyledPiece::Kind::lineEnd, "", console::kTerminalColours,
                        console::kTerminalColours});
      at += 1;
      if (at == bytes.size()) {
        afterCr_ = more;
      } else if (bytes[at] == '\n') {
        at += 1;
      }
    } else {
      addCode(byte);
      at += 1;
    }
  }
  return at;
}

void MarkupReader::read(std::string_view bytes) {
  if (bytes.empty()) return;
  size_t read = 0;
  if (!held_.empty()) {
    // The held start of a code and enough of the new block to finish it are read together.
    const size_t taken = std::min(bytes.size(), kLongestCode);
    joined_.assign(held_);
    joined_.append(bytes.substr(0, taken));
    const size_t done = readSome(joined_, true);
    if (done < held_.size()) {
      // Still a possible code and every new byte taken: keep holding.
      held_.assign(joined_.substr(done));
      handOnText();
      return;
    }
    read = done - held_.size();
    held_.clear();
  }
  const std::string_view rest = bytes.substr(read);
  const size_t done = readSome(rest, true);
  held_.assign(rest.substr(done));
  handOnText();
}

void MarkupReader::finish() {
  if (!held_.empty()) {
    const std::string held = std::move(held_);
    held_.clear();
    (void)readSome(held, false);
  }
  afterCr_ = false;
  handOnText();
}

console::StyledText parseMarkup(std::string_view bytes) {
  console::StyledText pieces;
  MarkupReader reader([&pieces](const StyledPiece& piece) {
    const bool joins = piece.kind == StyledPiece::Kind::text && !pieces.empty() &&
                       pieces.back().kind == StyledPiece::Kind::text &&
                       pieces.back().foreground == piece.foreground &&
                       pieces.back().background == piece.background;
    if (joins) {
      pieces.back().codes += piece.codes;
    } else {
      pieces.push_back(piece);
    }
  });
  reader.read(bytes);
  reader.finish();
  return pieces;
}

}  // namespace report
