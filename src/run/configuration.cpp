#include "run/configuration.h"

#include <algorithm>
#include <string>
#include <utility>

#include "files/channels.h"
#include "text/run_error.h"

namespace run {

namespace {

constexpr int kChannel = analysis::kFileChannel;
constexpr int64_t kLeastLines = 4;

// Reads line `number` of qxvorn.cfg. A file that ends before line 4 raises 62 with its reason;
// when a line feed stayed inside an earlier line (`lineFeedRead`), the file was saved with
// line feeds alone and the reason says that those end no line. A line too long to read
// raises 5 with its number.
text::Text readConfigurationLine(files::ChannelTable* channels, int64_t number,
                                 bool* lineFeedRead) {
  if (number <= kLeastLines && files::atEndOfFile(channels, kChannel) != 0) {
    std::string reason = "fewer than " + std::to_string(kLeastLines) + " lines";
    if (*lineFeedRead) reason += "; lines end in CR LF, a line feed alone does not end a line";
    text::raiseError(text::kInputPastEnd,
                     {.path = files::channelPath(channels, kChannel), .reason = std::move(reason)});
  }
  const text::Text line = files::readLine(channels, kChannel, number);
  if (line.find('\n') != text::Text::npos) *lineFeedRead = true;
  return line;
}

// Row areaCount + 1 must exist too: the ranking and the scan look one row past the areas.
void ensureRows(analysis::AreaTable* areas) {
  const auto wanted =
      static_cast<size_t>(std::max(analysis::AreaTable::kMinimumRows, areas->areaCount + 2));
  if (areas->rows.size() < wanted) areas->rows.resize(wanted);
}

}  // namespace

void loadConfiguration(analysis::RunState* state, files::ChannelTable* channels,
                       ConfigurationLock lock) {
  analysis::RunConfig* config = &state->config;
  analysis::AreaTable* areas = &state->areas;

  files::openForReading(channels, kConfigurationFile, kChannel);
  // One run per board: the lock on the board's folder is taken before the first read and held to
  // the end of the run.
  if (lock == ConfigurationLock::taken) files::lockFolderOf(channels, kChannel);
  int64_t lineNumber = 0;
  bool lineFeedRead = false;
  const auto nextLine = [&] {
    return readConfigurationLine(channels, ++lineNumber, &lineFeedRead);
  };
  config->logPath = nextLine();
  config->areaReportPath = nextLine();
  config->rankedReportPath = nextLine();
  do {
    areas->areaCount += 1;
    ensureRows(areas);
    text::Text* name = &areas->rows[static_cast<size_t>(areas->areaCount)].name;
    *name = nextLine();
    // An empty line names no area; the next line goes into the same row.
    if (text::textEquals(*name, "")) areas->areaCount -= 1;
  } while (files::atEndOfFile(channels, kChannel) == 0);
  files::closeAllChannels(channels);

  int64_t pathLine = 0;
  for (text::Text* path : {&config->logPath, &config->areaReportPath, &config->rankedReportPath}) {
    *path = text::trimTrailing(text::trimLeading(*path));
    pathLine += 1;
    // The paths are opened in the order of their lines: the first empty one is the one an open
    // refuses.
    if (path->empty() && channels->emptyPathLine == 0) {
      channels->emptyPathFile = kConfigurationFile;
      channels->emptyPathLine = pathLine;
    }
  }
  config->pathsFile = kConfigurationFile;
  config->logPathLine = 1;
  for (int64_t k = 1; k <= areas->areaCount; ++k) {
    text::Text* name = &areas->rows[static_cast<size_t>(k)].name;
    *name = text::leftPart(*name, kNameLength);
  }
}

void protectConfigurationFile(files::ChannelTable* board) {
  files::protectFile(board, kConfigurationFile, "is qxvorn.cfg, which a bulletin never replaces");
}

void protectLogFile(const analysis::RunState& state, files::ChannelTable* board) {
  files::protectFile(board, state.config.logPath, "is the log, which a bulletin never replaces");
}

void checkBulletinPaths(const analysis::RunState& state, files::ChannelTable* board) {
  files::checkForWriting(board, state.config.areaReportPath);
  files::checkForWriting(board, state.config.rankedReportPath);
}

}  // namespace run
