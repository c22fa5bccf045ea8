#include "run/show_bulletin.h"

#include <memory>
#include <string_view>

#include "analysis/run_state.h"
#include "console/real_console.h"
#include "console/text_output.h"
#include "report/bulletin_markup.h"
#include "run/error_trap.h"
#include "run/run_analysis.h"
#include "run/signals.h"
#include "text/channels.h"
#include "text/run_error.h"

namespace run {
namespace {

constexpr int kChannel = analysis::kFileChannel;

std::string readWholeFile(text::ChannelTable* channels, const std::string& path) {
  text::openForReading(channels, path, kChannel);
  std::string bytes;
  for (std::string_view block = text::peekBufferedBytes(channels, kChannel); !block.empty();
       block = text::peekBufferedBytes(channels, kChannel)) {
    bytes.append(block);
    text::consumeBytes(channels, kChannel, block.size());
  }
  text::closeChannel(channels, kChannel);
  return bytes;
}

}  // namespace

int showBulletin(const std::string& path, const std::vector<std::string>& directories) {
  installShowHandlers();
  // The console takes the trap's lines; it draws nothing unless page 1 is shown, which never
  // happens here.
  const std::unique_ptr<console::TextScreen> screen = console::openRealConsole();
  analysis::RunState state;
  return runGuarded(&state, screen.get(), [&] {
    enterDirectories(directories);
    const std::string bytes = readWholeFile(&state.channels, path);
    console::writeStyledText(report::parseMarkup(bytes));
  });
}

}  // namespace run
