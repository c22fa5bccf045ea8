#include "run/show_bulletin.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

#include "analysis/run_state.h"
#include "console/real_console.h"
#include "console/text_output.h"
#include "report/bulletin_markup.h"
#include "run/error_trap.h"
#include "run/message_line.h"
#include "run/run_analysis.h"
#include "run/signals.h"
#include "text/channels.h"
#include "text/clock.h"
#include "text/host_errors.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace run {
namespace {

constexpr int kChannel = analysis::kFileChannel;
// What the ANSI file and the page are called when the bulletin comes on standard input.
constexpr char kUnnamedTitle[] = "bulletin";

using Blocks = std::function<void(std::string_view)>;

// Hands each block of the file to `take` as the channel reads it, up to the first byte 26.
void readFile(text::ChannelTable* channels, const std::string& path, const Blocks& take) {
  text::openForReading(channels, path, kChannel);
  for (std::string_view block = text::peekBufferedBytes(channels, kChannel); !block.empty();
       block = text::peekBufferedBytes(channels, kChannel)) {
    take(block);
    text::consumeBytes(channels, kChannel, block.size());
    text::raiseIfStopRequested();
  }
  text::closeChannel(channels, kChannel);
}

// The same for standard input, to its end or to its first byte 26 as a file is read.
void readStandardInput(const Blocks& take) {
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    if (got < 0 && errno == EINTR) {
      text::raiseIfStopRequested();
      continue;
    }
    if (got < 0) {
      text::raiseError(text::errorForRead(errno),
                       {.hostError = errno, .path = text::kStandardInput});
    }
    if (got == 0) return;
    const std::string_view read(block, static_cast<size_t>(got));
    const size_t end = read.find(text::kEndOfData);
    take(read.substr(0, end));
    if (end != std::string_view::npos) return;
  }
}

// The last name of `path`: what the ANSI file and the page are called.
std::string titleOf(const std::string& path) {
  if (path == kStandardInputPath) return kUnnamedTitle;
  std::string_view name = path;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  const size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos && slash + 1 < name.size()) name.remove_prefix(slash + 1);
  return std::string(name);
}

// Today's date as a SAUCE record gives it, "CCYYMMDD".
std::string sauceDate() {
  const text::ClockReading now = text::SystemClock().now();
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", now.year % 10000, now.month, now.day);
  return date;
}

}  // namespace

int showBulletin(const std::string& path, const std::vector<std::string>& directories,
                 console::ColourChoice colour, console::OutputForm form) {
  installShowHandlers();
  // The console takes the message line; it draws nothing unless page 1 is shown, which never
  // happens here.
  const std::unique_ptr<console::TextScreen> screen = console::openRealConsole();
  analysis::RunState state;
  return runGuarded(
      &state, screen.get(),
      [&] {
        enterDirectories(directories, &state);
        const bool standardInput = path == kStandardInputPath;
        const auto readAll = [&](const Blocks& take) {
          if (standardInput) {
            readStandardInput(take);
          } else {
            readFile(&state.channels, path, take);
          }
        };
        console::OutputDetails details;
        if (form == console::OutputForm::ansi || form == console::OutputForm::html) {
          details.title = shownText(titleOf(path), true);
          details.date = sauceDate();
        }
        if (form == console::OutputForm::html && !standardInput) {
          // A file is read twice: first for the colours the page's style needs.
          console::PageColours colours;
          report::MarkupReader look(
              [&](const console::StyledPiece& piece) { colours.note(piece); });
          readFile(&state.channels, path, [&](std::string_view block) { look.read(block); });
          look.finish();
          details.colours = colours;
        }
        console::StyledOutput output(form, colour, std::move(details));
        report::MarkupReader reader(
            [&output](const console::StyledPiece& piece) { output.write(piece); });
        readAll([&reader](std::string_view block) { reader.read(block); });
        reader.finish();
        output.finish();
      },
      TrapLines::left_out);
}

}  // namespace run
