#include "run/run_analysis.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "analysis/log_read.h"
#include "analysis/run_state.h"
#include "analysis/shares.h"
#include "console/operator_screens.h"
#include "console/real_console.h"
#include "report/bulletin.h"
#include "run/configuration.h"
#include "run/error_trap.h"
#include "run/message_line.h"
#include "run/signals.h"
#include "text/channels.h"
#include "text/program_name.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace run {

void enterDirectories(const std::vector<std::string>& directories, analysis::RunState* state) {
  for (const std::string& directory : directories) {
    // An empty name has no path to show: the message line names the option instead.
    if (directory.empty()) {
      text::raiseError(text::kPathNotFound, {.reason = "-C '': an empty directory name"});
    }
    if (chdir(directory.c_str()) != 0) {
      text::raiseError(text::kPathNotFound, {.hostError = errno, .path = directory});
    }
    state->folderAsTyped = pathFrom(state->folderAsTyped, directory);
  }
}

namespace {

// The screen cleared, then one bulletin written and held; a stop already requested ends the run
// first.
void writeBulletinAfterClear(analysis::RunState* state, console::TextScreen* screen,
                             const text::Clock& clock, const std::string& path) {
  text::raiseIfStopRequested();
  screen->clearScreen();
  report::writeHeldBulletin(state, clock, path);
}

void runPhases(const std::vector<std::string>& directories, analysis::RunState* state,
               console::TextScreen* screen, const text::Clock& clock) {
  enterDirectories(directories, state);
  screen->selectPages(1, 1);
  state->areas.areaCount = 0;
  protectConfigurationFile(state);
  loadConfiguration(state);
  console::showWelcomeScreen(screen, clock);
  console::showProgressPanel(screen);
  protectLogFile(state);
  if (screen->isShown()) {
    // The panel needs the count of lines before its first step. A large log is read in byte
    // ranges by both passes; the steps are drawn here, on this thread, and so is the screen
    // again whenever the window changes size.
    const text::WindowRedraw redraw([screen] { screen->refreshDisplay(); });
    analysis::countLogLines(state);
    console::showProgressLabel(screen);
    analysis::computeThresholds(state);
    state->progressStep = 1;
    analysis::scanLog(state, [screen](int64_t step) { console::drawProgressStep(screen, step); });
  } else {
    // Nothing is seen: the count and the scan in one read of the log.
    analysis::countAndScanLog(state);
    console::showProgressLabel(screen);
  }
  analysis::computeShares(state);
  // The bulletins go as a pair: both checked before either is written, both written in full,
  // then put in place one right after the other. A failure or a stop before that leaves both
  // old ones; a stop during it lets it finish, and ends the run after.
  checkBulletinPaths(state);
  writeBulletinAfterClear(state, screen, clock, state->config.areaReportPath);
  analysis::rankAreas(state);
  writeBulletinAfterClear(state, screen, clock, state->config.rankedReportPath);
  text::raiseIfStopRequested();
  text::commitHeldFiles(&state->channels);
  text::raiseIfStopRequested();
}

}  // namespace

int runAnalysisWith(console::TextScreen* screen, const text::Clock& clock,
                    const std::vector<std::string>& directories) {
  analysis::RunState state;
  return runGuarded(&state, screen, [&] { runPhases(directories, &state, screen, clock); });
}

int runAnalysis(const std::vector<std::string>& directories) {
  installStopHandlers();
  const text::SystemClock clock;
  const std::unique_ptr<console::TextScreen> screen = console::openRealConsole();
  return runAnalysisWith(screen.get(), clock, directories);
}

}  // namespace run
