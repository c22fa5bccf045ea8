#include "console/html_page.h"

#include "text/code_page.h"
#include "text/sha256.h"

namespace console {

const std::array<const char*, 16> kPcColourValues = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

namespace {

// The screen's own colours: light grey on black.
constexpr int kScreenForeground = 7;

std::string spanFor(const StyledPiece& piece) {
  if (piece.foreground == kTerminalColours) return "<span>";
  return "<span class=\"f" + std::to_string(piece.foreground & 15) + " b" +
         std::to_string(piece.background & 7) + "\">";
}

}  // namespace

PageColours PageColours::all() {
  PageColours colours;
  colours.foreground.set();
  colours.background.set();
  colours.screenColours = true;
  return colours;
}

void PageColours::note(const StyledPiece& piece) {
  if (piece.kind != StyledPiece::Kind::text || piece.codes.empty()) return;
  if (piece.foreground == kTerminalColours) {
    screenColours = true;
    return;
  }
  foreground.set(static_cast<size_t>(piece.foreground & 15));
  background.set(static_cast<size_t>(piece.background & 7));
}

std::string pageStyle(const PageColours& colours) {
  // Each cell one character wide and one line high, rows without gaps between them.
  std::string style =
      "body{margin:0;background:#000000}"
      "pre{margin:0;padding:8px;width:80ch;font-family:\"DejaVu Sans Mono\",monospace;"
      "font-size:16px;line-height:16px;";
  if (colours.screenColours) style += std::string("color:") + kPcColourValues[kScreenForeground];
  style += "}span{display:inline-block;vertical-align:top;height:16px}";
  for (size_t colour = 0; colour < 16; ++colour) {
    if (colours.foreground.test(colour)) {
      style += ".f" + std::to_string(colour) + "{color:" + kPcColourValues[colour] + "}";
    }
  }
  for (size_t colour = 0; colour < 8; ++colour) {
    if (colours.background.test(colour)) {
      style += ".b" + std::to_string(colour) + "{background:" + kPcColourValues[colour] + "}";
    }
  }
  return style;
}

std::string pagePolicy(std::string_view style) {
  const std::array<uint8_t, 32> digest = text::sha256(style);
  return "default-src 'none'; style-src 'sha256-" +
         text::base64(
             std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) +
         "'";
}

std::string escapedHtml(std::string_view text) {
  std::string out;
  for (const char byte : text) {
    switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += byte;
    }
  }
  return out;
}

std::string HtmlPage::begin(std::string_view title, const PageColours& colours) {
  const std::string style = pageStyle(colours);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
         pagePolicy(style) + "\">\n<title>" + escapedHtml(title) + "</title>\n<style>" + style +
         "</style>\n</head>\n<body>\n<pre>";
}

void HtmlPage::add(const StyledText& pieces, std::string* out) {
  for (const StyledPiece& piece : pieces) {
    if (piece.kind == StyledPiece::Kind::clear) continue;
    // A line feed right after <pre> is dropped by the reader of the page: an empty first line
    // takes a second one.
    if (!started_ && piece.kind == StyledPiece::Kind::lineEnd) *out += '\n';
    if (piece.kind == StyledPiece::Kind::lineEnd) {
      *out += '\n';
      started_ = true;
      continue;
    }
    if (piece.codes.empty()) continue;
    started_ = true;
    std::string shown;
    for (const char code : piece.codes) text::appendUtf8(static_cast<uint8_t>(code), &shown);
    *out += spanFor(piece);
    *out += escapedHtml(shown);
    *out += "</span>";
  }
}

std::string HtmlPage::finish() { return "</pre>\n</body>\n</html>\n"; }

}  // namespace console
