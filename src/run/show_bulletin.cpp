#include "run/show_bulletin.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "analysis/run_state.h"
#include "console/real_console.h"
#include "console/text_output.h"
#include "files/channels.h"
#include "files/host_errors.h"
#include "report/bulletin_markup.h"
#include "run/error_trap.h"
#include "run/run_analysis.h"
#include "run/signals.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace run {
namespace {

constexpr int kChannel = analysis::kFileChannel;

std::string readWholeFile(files::ChannelTable* channels, const std::string& path) {
  files::openForReading(channels, path, kChannel);
  std::string bytes;
  for (std::string_view block = files::peekBufferedBytes(channels, kChannel); !block.empty();
       block = files::peekBufferedBytes(channels, kChannel)) {
    bytes.append(block);
    files::consumeBytes(channels, kChannel, block.size());
  }
  files::closeChannel(channels, kChannel);
  return bytes;
}

// Standard input read to its end, or to its first byte 26 as a file is read.
std::string readStandardInput() {
  std::string bytes;
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, block, sizeof block);
    if (got < 0 && errno == EINTR) {
      text::raiseIfStopRequested();
      continue;
    }
    if (got < 0) {
      text::raiseError(files::errorForRead(errno),
                       {.hostError = errno, .path = text::kStandardInput});
    }
    if (got == 0) return bytes;
    const std::string_view read(block, static_cast<size_t>(got));
    const size_t end = read.find(files::kEndOfData);
    bytes.append(read.substr(0, end));
    if (end != std::string_view::npos) return bytes;
  }
}

}  // namespace

int showBulletin(const std::string& path, const std::vector<std::string>& directories,
                 console::ColourChoice colour) {
  installShowHandlers();
  // The console takes the message line; it draws nothing unless page 1 is shown, which never
  // happens here.
  const std::unique_ptr<console::TextScreen> screen = console::openRealConsole();
  analysis::RunState state;
  files::ChannelTable board;
  return runGuarded(
      state, &board, screen.get(),
      [&] {
        enterDirectories(directories, &state);
        const std::string bytes =
            path == kStandardInputPath ? readStandardInput() : readWholeFile(&board, path);
        console::writeStyledText(report::parseMarkup(bytes), colour);
      },
      TrapLines::left_out);
}

}  // namespace run
