#include "run/import_board.h"

#include <utility>

#include "analysis/run_state.h"
#include "console/plain_console.h"
#include "platforms/derived_log.h"
#include "platforms/enigma.h"
#include "platforms/source_files.h"
#include "platforms/synchronet.h"
#include "run/board_check.h"
#include "run/configuration.h"
#include "run/error_trap.h"
#include "run/message_line.h"
#include "run/run_analysis.h"
#include "run/signals.h"
#include "text/clock.h"
#include "text/program_name.h"
#include "text/stop_request.h"

namespace run {
namespace {

void printLine(std::FILE* stream, const std::string& line) {
  const std::string shown = shownText(line, environmentUsesUtf8()) + "\n";
  (void)std::fwrite(shown.data(), 1, shown.size(), stream);
}

platforms::PlatformRecords readPlatform(const ImportRequest& request, analysis::RunState* state) {
  if (request.platform == kEnigma) return platforms::readEnigma(&state->channels, request.folder);
  return platforms::readSynchronet(&state->channels, request.folder);
}

// qxvorn.cfg as it stands, loaded as a run loads it, with the run's lock.
platforms::BoardConfiguration boardConfiguration(analysis::RunState* state) {
  platforms::BoardConfiguration configuration;
  if (!platforms::exists(kConfigurationFile)) return configuration;
  configuration.exists = true;
  state->areas.areaCount = 0;
  loadConfiguration(state);
  configuration.logPath = state->config.logPath;
  configuration.areaCount = state->areas.areaCount;
  configuration.bytes = platforms::readWholeFile(&state->channels, kConfigurationFile);
  return configuration;
}

// Returns the number of findings.
size_t importPhases(const std::vector<std::string>& directories, const ImportRequest& request,
                    analysis::RunState* state, std::FILE* findings, std::FILE* notes) {
  enterDirectories(directories, state);
  const platforms::PlatformRecords records = readPlatform(request, state);
  text::raiseIfStopRequested();
  if (request.checkOnly) {
    for (const std::string& finding : records.findings) printLine(findings, finding);
    int64_t downloads = 0;
    for (const platforms::CountedDownloads& download : records.downloads) {
      downloads += download.count;
    }
    printLine(findings, request.folder + ": " +
                            groupedNumber(static_cast<int64_t>(records.areas.size())) + " areas, " +
                            groupedNumber(downloads) + " downloads counted");
    return records.findings.size();
  }
  for (const std::string& finding : records.findings) {
    printLine(notes, text::kProgramPrefix + finding);
  }
  const platforms::BoardConfiguration configuration = boardConfiguration(state);
  text::raiseIfStopRequested();
  const text::SystemClock clock;
  for (const std::string& note :
       platforms::writeDerivedFiles(&state->channels, records, configuration, clock)) {
    printLine(notes, text::kProgramPrefix + note);
  }
  return records.findings.size();
}

}  // namespace

int importBoardWith(console::TextScreen* screen, const std::vector<std::string>& directories,
                    const ImportRequest& request, std::FILE* findings, std::FILE* notes) {
  analysis::RunState state;
  size_t found = 0;
  const int status = runGuarded(
      &state, screen,
      [&] {
        try {
          found = importPhases(directories, request, &state, findings, notes);
        } catch (...) {
          (void)std::fflush(findings);
          (void)std::fflush(notes);
          throw;
        }
      },
      TrapLines::left_out);
  (void)std::fflush(findings);
  (void)std::fflush(notes);
  if (status != 0 || !request.checkOnly) return status;
  return found > 0 ? 1 : 0;
}

int importBoard(const std::vector<std::string>& directories, const ImportRequest& request) {
  installStopHandlers();
  console::PlainConsole screen(stderr);
  return importBoardWith(&screen, directories, request, stdout, stderr);
}

}  // namespace run
