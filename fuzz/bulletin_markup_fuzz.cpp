// What `qxvorn --show` makes of arbitrary bytes: the pieces report::parseMarkup reads, and the
// two texts written from them. The pieces, character by character, are what a plain model of the
// markup reads; text pieces are not empty and hold no CR, their colours are set together and in
// range, and neighbours in the same colours are one piece. The plain text is UTF-8 that decodes
// back to the codes, with "\n" for each line end and no other control character. The text for a
// terminal (one with UTF-8 and sixteen colours, or without either, chosen by the first byte) holds
// no control byte but "\n" and escapes that are the terminal's own strings whole, one "\n" per line
// end, and ends with the reset; without UTF-8 it sends no byte above 127. The same bytes read in
// two blocks cut where the input says give the same pieces. The ANSI file holds each code as one
// byte (those below 32 and 127 as "?"), no control byte but CR LF and SGR, clear and home
// sequences, then byte 26 and a SAUCE record that counts the bytes before it. The HTML page is
// UTF-8 without control bytes but "\n", and its text, every tag but its own spans taken out and
// its character references read, is the plain text, so that every "<" of the text is escaped.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/ansi_art.h"
#include "console/html_page.h"
#include "console/styled_text.h"
#include "fuzz_support.h"
#include "report/bulletin_markup.h"
#include "text/code_page.h"

namespace {

using console::StyledPiece;
using console::StyledText;

// A terminal with the escapes of a common one; which of them a text may hold.
console::TerminalStrings terminalWith(bool utf8, bool sixteenColours) {
  console::TerminalStrings strings;
  strings.utf8 = utf8;
  strings.reset = "\x1b(B\x1b[m";
  strings.clear = "\x1b[H\x1b[2J";
  strings.bold = "\x1b[1m";
  strings.blink = "\x1b[5m";
  strings.brightAsBold = !sixteenColours;
  for (int colour = 0; colour < 16; ++colour) {
    const int bright = colour >= 8 && sixteenColours;
    strings.foreground[static_cast<size_t>(colour)] =
        std::string(bright ? "\x1b[9" : "\x1b[3") + static_cast<char>('0' + (colour & 7)) + "m";
  }
  for (int colour = 0; colour < 8; ++colour) {
    strings.background[static_cast<size_t>(colour)] =
        std::string("\x1b[4") + static_cast<char>('0' + colour) + "m";
  }
  strings.startLineDrawing = "\x1b(0";
  strings.endLineDrawing = "\x1b(B";
  strings.lineDrawing = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  return strings;
}

std::vector<std::string> escapesOf(const console::TerminalStrings& strings) {
  std::vector<std::string> escapes = {
      strings.reset,         strings.clear, strings.bold, strings.blink, strings.startLineDrawing,
      strings.endLineDrawing};
  escapes.insert(escapes.end(), strings.foreground.begin(), strings.foreground.end());
  escapes.insert(escapes.end(), strings.background.begin(), strings.background.end());
  return escapes;
}

// One shown character, line end or clear, as a plain model of the markup reads the bytes: at
// each place, "@CLS@" or "@XY@" if one starts there, a CR (with one LF after it), or one byte.
struct Shown {
  char what;  // 'c' a code, 'n' a line end, 'x' a clear
  uint8_t code = 0;
  int foreground = console::kTerminalColours;
  int background = console::kTerminalColours;
  bool operator==(const Shown&) const = default;
};

int hexValue(char c) {
  const std::string_view digits = "0123456789ABCDEF0123456789abcdef";
  const size_t at = digits.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at % 16);
}

std::vector<Shown> modelOf(std::string_view bytes) {
  std::vector<Shown> shown;
  int foreground = console::kTerminalColours;
  int background = console::kTerminalColours;
  for (size_t at = 0; at < bytes.size();) {
    const std::string_view here = bytes.substr(at);
    if (here.starts_with("@CLS@")) {
      shown.push_back(Shown{'x'});
      at += 5;
    } else if (here.size() >= 4 && here[0] == '@' && hexValue(here[1]) >= 0 &&
               hexValue(here[2]) >= 0 && here[3] == '@') {
      background = hexValue(here[1]);
      foreground = hexValue(here[2]);
      at += 4;
    } else if (here[0] == '\r') {
      shown.push_back(Shown{'n'});
      at += here.starts_with("\r\n") ? 2 : 1;
    } else {
      shown.push_back(Shown{'c', static_cast<uint8_t>(here[0]), foreground, background});
      at += 1;
    }
  }
  return shown;
}

std::vector<Shown> flattened(const StyledText& pieces) {
  std::vector<Shown> shown;
  for (const StyledPiece& piece : pieces) {
    if (piece.kind == StyledPiece::Kind::lineEnd) shown.push_back(Shown{'n'});
    if (piece.kind == StyledPiece::Kind::clear) shown.push_back(Shown{'x'});
    if (piece.kind != StyledPiece::Kind::text) continue;
    for (const char code : piece.codes) {
      shown.push_back(Shown{'c', static_cast<uint8_t>(code), piece.foreground, piece.background});
    }
  }
  return shown;
}

// Decodes one UTF-8 character at `*at`; -1 when the bytes there are not one.
int32_t decodeUtf8(std::string_view bytes, size_t* at) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t lead = byte(*at);
  int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 0;
  if (length == 0 || *at + static_cast<size_t>(length) > bytes.size()) return -1;
  int32_t character = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
  for (int k = 1; k < length; ++k) {
    if ((byte(*at + static_cast<size_t>(k)) >> 6) != 2) return -1;
    character = character << 6 | (byte(*at + static_cast<size_t>(k)) & 0x3F);
  }
  *at += static_cast<size_t>(length);
  return character;
}

void checkPieces(std::string_view bytes, const StyledText& pieces) {
  for (size_t k = 0; k < pieces.size(); ++k) {
    const StyledPiece& piece = pieces[k];
    if (piece.kind != StyledPiece::Kind::text) {
      FUZZ_CHECK(piece.codes.empty(), "piece %zu: a line end or clear with text", k);
      continue;
    }
    FUZZ_CHECK(!piece.codes.empty(), "piece %zu: text without codes", k);
    FUZZ_CHECK(piece.codes.find('\r') == std::string::npos, "piece %zu holds a CR", k);
    const bool own = piece.foreground == console::kTerminalColours;
    FUZZ_CHECK(own == (piece.background == console::kTerminalColours),
               "piece %zu: one colour set without the other", k);
    FUZZ_CHECK(own || (piece.foreground >= 0 && piece.foreground < 16 && piece.background >= 0 &&
                       piece.background < 16),
               "piece %zu: colours %d on %d", k, piece.foreground, piece.background);
    if (k == 0) continue;
    const StyledPiece& before = pieces[k - 1];
    FUZZ_CHECK(before.kind != StyledPiece::Kind::text || before.foreground != piece.foreground ||
                   before.background != piece.background,
               "pieces %zu and %zu in the same colours are not one", k - 1, k);
  }
  const std::vector<Shown> expected = modelOf(bytes);
  const std::vector<Shown> got = flattened(pieces);
  size_t same = 0;
  while (same < expected.size() && same < got.size() && expected[same] == got[same]) ++same;
  FUZZ_CHECK(same == expected.size() && same == got.size(),
             "the pieces differ from the model at shown item %zu of %zu (model %zu)", same,
             got.size(), expected.size());
}

void checkPlain(const StyledText& pieces) {
  std::string expected;  // the codes, with byte 10 standing for each line end
  size_t lineEnds = 0;
  for (const StyledPiece& piece : pieces) {
    if (piece.kind == StyledPiece::Kind::lineEnd) lineEnds += 1;
    if (piece.kind == StyledPiece::Kind::text) expected += piece.codes;
  }
  const std::string plain = console::plainText(pieces);
  size_t newlines = 0;
  std::vector<int32_t> characters;
  for (size_t at = 0; at < plain.size();) {
    const uint8_t byte = static_cast<uint8_t>(plain[at]);
    FUZZ_CHECK(byte >= 32 || byte == '\n', "plain text: control byte %u at %zu", byte, at);
    FUZZ_CHECK(byte != 127, "plain text: DEL at %zu", at);
    if (byte == '\n') {
      newlines += 1;
      at += 1;
      continue;
    }
    const int32_t character = decodeUtf8(plain, &at);
    FUZZ_CHECK(character >= 0, "plain text: not UTF-8 at %zu", at);
    characters.push_back(character);
  }
  FUZZ_CHECK(newlines == lineEnds, "plain text: %zu line feeds for %zu line ends", newlines,
             lineEnds);
  FUZZ_CHECK(characters.size() == expected.size(), "plain text: %zu characters for %zu codes",
             characters.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    const uint8_t code = static_cast<uint8_t>(expected[k]);
    FUZZ_CHECK(static_cast<char32_t>(characters[k]) == text::unicodeOf(code),
               "plain text: character %zu is U+%04X for code %u", k,
               static_cast<unsigned>(characters[k]), code);
  }
}

void checkTerminal(const StyledText& pieces, const console::TerminalStrings& strings) {
  size_t lineEnds = 0;
  for (const StyledPiece& piece : pieces) lineEnds += piece.kind == StyledPiece::Kind::lineEnd;
  const std::vector<std::string> escapes = escapesOf(strings);
  const std::string sent = console::terminalText(pieces, strings);
  size_t newlines = 0;
  for (size_t at = 0; at < sent.size();) {
    const uint8_t byte = static_cast<uint8_t>(sent[at]);
    if (byte == 0x1b) {
      size_t longest = 0;
      for (const std::string& escape : escapes) {
        if (escape.size() > longest && sent.compare(at, escape.size(), escape) == 0) {
          longest = escape.size();
        }
      }
      FUZZ_CHECK(longest > 0, "terminal text: an escape at %zu that is no string of the terminal",
                 at);
      at += longest;
      continue;
    }
    FUZZ_CHECK(byte >= 32 || byte == '\n', "terminal text: control byte %u at %zu", byte, at);
    FUZZ_CHECK(byte != 127, "terminal text: DEL at %zu", at);
    FUZZ_CHECK(strings.utf8 || byte < 128, "terminal text: byte %u without UTF-8", byte);
    newlines += byte == '\n';
    at += 1;
  }
  FUZZ_CHECK(newlines == lineEnds, "terminal text: %zu line feeds for %zu line ends", newlines,
             lineEnds);
  FUZZ_CHECK(sent.ends_with(strings.reset), "terminal text: the colours not reset at the end");
}

// The pieces of `bytes` read in two blocks cut at `cut`, neighbours in the same colours joined.
StyledText readInTwoBlocks(std::string_view bytes, size_t cut) {
  StyledText pieces;
  report::MarkupReader reader([&pieces](const StyledPiece& piece) {
    if (piece.kind == StyledPiece::Kind::text && !pieces.empty() &&
        pieces.back().kind == piece.kind && pieces.back().foreground == piece.foreground &&
        pieces.back().background == piece.background) {
      pieces.back().codes += piece.codes;
    } else {
      pieces.push_back(piece);
    }
  });
  cut = std::min(cut, bytes.size());
  reader.read(bytes.substr(0, cut));
  reader.read(bytes.substr(cut));
  reader.finish();
  return pieces;
}

void checkAnsi(const StyledText& pieces) {
  size_t codes = 0;
  size_t lineEnds = 0;
  for (const StyledPiece& piece : pieces) {
    codes += piece.codes.size();
    lineEnds += piece.kind == StyledPiece::Kind::lineEnd;
  }
  console::AnsiArt art;
  std::string file;
  art.add(pieces, &file);
  art.finish("fuzz", "20270104", &file);
  FUZZ_CHECK(file.size() >= 129, "ANSI file: %zu bytes, no room for its ending", file.size());
  const size_t end = file.size() - 129;
  FUZZ_CHECK(file[end] == 26, "ANSI file: no byte 26 before the SAUCE record");
  FUZZ_CHECK(file.compare(end + 1, 7, "SAUCE00") == 0, "ANSI file: no SAUCE record at its end");
  uint32_t counted = 0;
  for (int k = 3; k >= 0; --k) {
    counted = counted << 8 | static_cast<uint8_t>(file[end + 1 + 90 + static_cast<size_t>(k)]);
  }
  FUZZ_CHECK(counted == end, "ANSI file: the record counts %u bytes of %zu", counted, end);
  size_t shownCodes = 0;
  size_t crlf = 0;
  for (size_t at = 0; at < end;) {
    const uint8_t byte = static_cast<uint8_t>(file[at]);
    if (byte == 0x1b) {
      size_t last = at + 1;
      FUZZ_CHECK(last < end && file[last] == '[', "ANSI file: an escape at %zu is no CSI", at);
      while (++last < end &&
             (std::isdigit(static_cast<unsigned char>(file[last])) != 0 || file[last] == ';')) {
      }
      FUZZ_CHECK(last < end && std::string_view("mJH").find(file[last]) != std::string_view::npos,
                 "ANSI file: the sequence at %zu is not SGR, clear or home", at);
      at = last + 1;
      continue;
    }
    if (byte == '\r') {
      FUZZ_CHECK(at + 1 < end && file[at + 1] == '\n', "ANSI file: a CR without LF at %zu", at);
      crlf += 1;
      at += 2;
      continue;
    }
    FUZZ_CHECK(byte >= 32 && byte != 127, "ANSI file: control byte %u at %zu", byte, at);
    shownCodes += 1;
    at += 1;
  }
  FUZZ_CHECK(shownCodes == codes, "ANSI file: %zu codes shown of %zu", shownCodes, codes);
  FUZZ_CHECK(crlf == lineEnds, "ANSI file: %zu CR LF for %zu line ends", crlf, lineEnds);
}

void checkHtml(const StyledText& pieces, const console::PageColours& colours) {
  console::HtmlPage page;
  std::string html = console::HtmlPage::begin("fuzz <&>", colours);
  page.add(pieces, &html);
  html += page.finish();
  for (size_t at = 0; at < html.size();) {
    const uint8_t byte = static_cast<uint8_t>(html[at]);
    FUZZ_CHECK(byte >= 32 || byte == '\n', "HTML: control byte %u at %zu", byte, at);
    FUZZ_CHECK(byte != 127, "HTML: DEL at %zu", at);
    const size_t from = at;
    FUZZ_CHECK(decodeUtf8(html, &at) >= 0, "HTML: not UTF-8 at %zu", from);
  }
  const size_t open = html.find("<pre>");
  const size_t close = html.rfind("</pre>");
  FUZZ_CHECK(open != std::string::npos && close != std::string::npos && open < close,
             "HTML: no <pre> element");
  FUZZ_CHECK(html.find("<script") == std::string::npos, "HTML: a script");
  // The text of the grid: the page's own spans out, the character references read, and the line
  // feed right after <pre> dropped as a reader of the page drops it.
  const std::string_view grid = std::string_view(html).substr(open + 5, close - open - 5);
  std::string shown;
  for (size_t at = 0; at < grid.size();) {
    if (grid[at] == '<') {
      const size_t tagEnd = grid.find('>', at);
      FUZZ_CHECK(tagEnd != std::string_view::npos, "HTML: a tag without end at %zu", at);
      const std::string_view tag = grid.substr(at, tagEnd + 1 - at);
      const bool own = tag == "<span>" || tag == "</span>" ||
                       (tag.starts_with("<span class=\"f") && tag.ends_with("\">"));
      FUZZ_CHECK(own, "HTML: a \"<\" of the text not escaped at %zu", at);
      at = tagEnd + 1;
      continue;
    }
    FUZZ_CHECK(grid[at] != '>', "HTML: a \">\" of the text not escaped at %zu", at);
    if (grid[at] == '&') {
      const size_t semicolon = grid.find(';', at);
      FUZZ_CHECK(semicolon != std::string_view::npos, "HTML: a bare \"&\" at %zu", at);
      const std::string_view name = grid.substr(at, semicolon + 1 - at);
      const char* const references[] = {"&amp;", "&lt;", "&gt;", "&quot;"};
      const char characters[] = {'&', '<', '>', '"'};
      bool known = false;
      for (size_t k = 0; k < 4; ++k) {
        if (name == references[k]) {
          shown += characters[k];
          known = true;
        }
      }
      FUZZ_CHECK(known, "HTML: an unknown reference at %zu", at);
      at = semicolon + 1;
      continue;
    }
    shown += grid[at];
    at += 1;
  }
  if (shown.starts_with('\n')) shown.erase(0, 1);
  FUZZ_CHECK(shown == console::plainText(pieces),
             "HTML: the text of the grid is not the plain text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Tape tape(data, size);
  const uint8_t variant = tape.byte();
  const uint8_t cut = tape.byte();
  const std::string_view bytes = tape.rest();
  const StyledText pieces = report::parseMarkup(bytes);
  checkPieces(bytes, pieces);
  FUZZ_CHECK(readInTwoBlocks(bytes, cut) == pieces, "read in two blocks cut at %u: other pieces",
             static_cast<unsigned>(cut));
  checkPlain(pieces);
  checkAnsi(pieces);
  console::PageColours colours =
      (variant & 4) != 0 ? console::PageColours::all() : console::PageColours();
  for (const StyledPiece& piece : pieces) colours.note(piece);
  checkHtml(pieces, colours);
  // The fuzzer runs in the C locale: without UTF-8 every code goes out as ASCII or line drawing.
  checkTerminal(pieces, terminalWith((variant & 1) != 0, (variant & 2) != 0));
  return 0;
}
