#include "run/error_trap.h"

#include <cstdio>
#include <exception>
#include <new>

#include "run/message_line.h"
#include "text/channels.h"
#include "text/program_name.h"

namespace run {
namespace {

constexpr char kMissingFileMessage[] =
    "A file(s) specified in QXVORNS.CFG does not exist... aborting...";
constexpr char kGeneralMessage[] = "Unspecified error has occurred.... Error ";
constexpr char kAdviceMessage[] =
    "Please check the location of all files, and whether the drive is ready.";

void showMessage(int number, console::TextScreen* screen) {
  screen->selectPages(0, 0);
  screen->playTone(1200, 3);
  if (number == text::kFileNotFound) {
    screen->printLine(kMissingFileMessage);
  } else {
    screen->printText(kGeneralMessage);
    screen->printNumberLine(number);
    screen->printLine(kAdviceMessage);
  }
}

}  // namespace

int errorTrap(const text::RunError& error, analysis::RunState* state, console::TextScreen* screen,
              TrapLines trapLines) {
  if (error.signal != 0) return endRun(state, screen, 128 + error.signal);
  const int number = error.number;
  if (trapLines == TrapLines::shown) {
    try {
      showMessage(number, screen);
    } catch (const text::RunError&) {
      // The trap is already running: a further error cannot enter it again.
    }
  }
  text::RunError named = error;
  // The standard streams are named, not found in a folder.
  if (named.path != text::kStandardInput && named.path != text::kStandardOutput) {
    named.path = pathFrom(state->folderAsTyped, named.path);
  }
  screen->printMessageLine(messageLine(named, environmentUsesUtf8()));
  return endRun(state, screen, number);
}

int runGuarded(analysis::RunState* state, console::TextScreen* screen,
               const std::function<void()>& work, TrapLines trapLines) {
  try {
    work();
  } catch (const text::RunError& error) {
    return errorTrap(error, state, screen, trapLines);
  } catch (const std::bad_alloc&) {
    // Memory refused is a numbered error like any other: the trap tells it in words.
    return errorTrap(text::makeError(text::kOutOfMemory), state, screen, trapLines);
  } catch (const std::exception& failure) {
    // A failure of the platform itself carries no error number; the terminal still comes back.
    endRun(state, screen, 1);
    std::fprintf(stderr, "%s%s\n", text::kProgramPrefix, failure.what());
    return 1;
  }
  return endRun(state, screen, 0);
}

int endRun(analysis::RunState* state, console::TextScreen* screen, int status) {
  try {
    screen->selectPages(0, 0);
  } catch (const text::RunError&) {
  }
  if (status != 0) {
    // A failed or stopped run puts nothing in place: each bulletin stays as it was.
    text::abandonAllChannels(&state->channels);
  } else {
    try {
      text::closeAllChannels(&state->channels);
    } catch (const text::RunError&) {
      // Nothing is open after a complete run; should a channel be, its failure cannot enter
      // the trap again.
    }
  }
  screen->releaseConsole();
  return status;
}

}  // namespace run
