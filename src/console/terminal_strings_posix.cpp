#include "console/terminal_strings.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace console {
namespace {

std::string* tputsTarget = nullptr;
int putToTarget(int byte) {
  tputsTarget->push_back(static_cast<char>(byte));
  return byte;
}

// The capability as tputs sends it, or an empty text when the terminal lacks it.
std::string capabilityText(const char* name, int parameter = -1) {
  if (!hasCapability(name)) return {};
  char* value = tigetstr(name);
  const char* sent = parameter < 0 ? value : tiparm(value, parameter);
  if (sent == nullptr) return {};
  std::string text;
  tputsTarget = &text;
  (void)tputs(sent, 1, putToTarget);
  tputsTarget = nullptr;
  return text;
}

}  // namespace

bool lookUpTerminal() {
  if (cur_term != nullptr) return true;
  int status = 0;
  return setupterm(nullptr, STDOUT_FILENO, &status) == OK;
}

bool lookUpAnsiTerminal() {
  if (cur_term != nullptr) return true;
  int status = 0;
  return setupterm("ansi", STDOUT_FILENO, &status) == OK;
}

bool hasCapability(const char* name) {
  if (cur_term == nullptr) return false;
  const char* value = tigetstr(name);
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

void sendCapability(std::FILE* stream, const char* name, int parameter) {
  const std::string text = capabilityText(name, parameter);
  // What reaches the terminal is all there is to it: a lost escape cannot be told to anyone.
  (void)std::fwrite(text.data(), 1, text.size(), stream);
}

bool localeIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

TerminalStrings terminalStrings(bool utf8, bool colours) {
  TerminalStrings strings;
  strings.utf8 = utf8;
  strings.reset = capabilityText("sgr0");
  strings.clear = capabilityText("clear");
  strings.bold = capabilityText("bold");
  strings.blink = capabilityText("blink");
  const int colourCount = cur_term != nullptr ? tigetnum("colors") : -1;
  if (colours && colourCount >= 8 && hasCapability("setaf") && hasCapability("setab")) {
    strings.brightAsBold = colourCount < 16;
    for (int colour = 0; colour < 16; ++colour) {
      const int bright = colour >= 8 && !strings.brightAsBold ? 8 : 0;
      strings.foreground[static_cast<size_t>(colour)] =
          capabilityText("setaf", kTerminalColour[static_cast<size_t>(colour & 7)] + bright);
    }
    for (int colour = 0; colour < 8; ++colour) {
      strings.background[static_cast<size_t>(colour)] =
          capabilityText("setab", kTerminalColour[static_cast<size_t>(colour)]);
    }
  }
  if (hasCapability("smacs") && hasCapability("rmacs") && hasCapability("acsc")) {
    strings.startLineDrawing = capabilityText("smacs");
    strings.endLineDrawing = capabilityText("rmacs");
    strings.lineDrawing = tigetstr("acsc");
  }
  return strings;
}

}  // namespace console
