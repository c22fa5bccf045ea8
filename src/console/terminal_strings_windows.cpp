#include "console/terminal_strings.h"

#include <windows.h>

#include <cstring>
#include <string>

// The console of standard output as its virtual terminal sequences describe it: a terminal once
// ENABLE_VIRTUAL_TERMINAL_PROCESSING is on, with 16 colours, the alternate screen buffer and
// UTF-8 output (the console's output code page is made 65001 for it). The ANSI form is the same
// strings, for a pipe.

namespace console {
namespace {

struct Capability {
  const char* name;
  const char* text;  // one %d at most, the parameter
};
constexpr Capability kCapabilities[] = {
    {"sgr0", "\x1b[0m"},
    {"clear", "\x1b[H\x1b[2J"},
    {"bold", "\x1b[1m"},
    {"blink", "\x1b[5m"},
    {"bel", "\a"},
    {"smcup", "\x1b[?1049h"},
    {"rmcup", "\x1b[?1049l"},
    {"civis", "\x1b[?25l"},
    {"cnorm", "\x1b[?25h"},
    {"setaf", "\x1b[%dm"},
    {"setab", "\x1b[%dm"},
};

// 0: not looked at, 1: the console takes the sequences, 2: the ANSI form for a pipe, -1: none.
int lookedUp = 0;

const Capability* capabilityNamed(const char* name) {
  if (lookedUp <= 0) return nullptr;
  for (const Capability& capability : kCapabilities) {
    if (std::strcmp(capability.name, name) == 0) return &capability;
  }
  return nullptr;
}

// setaf and setab take a PC-ordered terminal colour number as terminfo's do: 0 to 7, and 8 to 15
// for the bright foregrounds.
std::string capabilityText(const char* name, int parameter = -1) {
  const Capability* capability = capabilityNamed(name);
  if (capability == nullptr) return {};
  std::string text = capability->text;
  const size_t at = text.find("%d");
  if (at == std::string::npos) return text;
  int code = parameter;
  if (std::strcmp(name, "setaf") == 0) code = parameter < 8 ? 30 + parameter : 90 + parameter - 8;
  if (std::strcmp(name, "setab") == 0) code = 40 + (parameter & 7);
  return text.replace(at, 2, std::to_string(code));
}

}  // namespace

bool lookUpTerminal() {
  if (lookedUp != 0) return lookedUp > 0;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  lookedUp = -1;
  if (GetConsoleMode(output, &mode) != 0 &&
      SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) !=
          0) {
    (void)SetConsoleOutputCP(CP_UTF8);
    lookedUp = 1;
  }
  return lookedUp > 0;
}

bool lookUpAnsiTerminal() {
  if (lookedUp <= 0) lookedUp = 2;
  return true;
}

bool hasCapability(const char* name) { return capabilityNamed(name) != nullptr; }

void sendCapability(std::FILE* stream, const char* name, int parameter) {
  const std::string text = capabilityText(name, parameter);
  (void)std::fwrite(text.data(), 1, text.size(), stream);
}

// The console is given UTF-8 as its output code page when it is looked up.
bool localeIsUtf8() { return true; }

TerminalStrings terminalStrings(bool utf8, bool colours) {
  TerminalStrings strings;
  strings.utf8 = utf8;
  strings.reset = capabilityText("sgr0");
  strings.clear = capabilityText("clear");
  strings.bold = capabilityText("bold");
  strings.blink = capabilityText("blink");
  if (colours && lookedUp > 0) {
    strings.brightAsBold = false;
    for (int colour = 0; colour < 16; ++colour) {
      strings.foreground[static_cast<size_t>(colour)] =
          capabilityText("setaf", kTerminalColour[static_cast<size_t>(colour & 7)] + (colour & 8));
    }
    for (int colour = 0; colour < 8; ++colour) {
      strings.background[static_cast<size_t>(colour)] =
          capabilityText("setab", kTerminalColour[static_cast<size_t>(colour)]);
    }
  }
  return strings;
}

}  // namespace console
