#include "run/run_analysis.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "analysis/log_scan.h"
#include "analysis/run_state.h"
#include "analysis/shares.h"
#include "console/operator_screens.h"
#include "console/real_console.h"
#include "report/bulletin.h"
#include "run/configuration.h"
#include "run/error_trap.h"
#include "run/signals.h"
#include "text/run_error.h"

namespace run {
namespace {

void runPhases(analysis::RunState* state, console::TextScreen* screen, const text::Clock& clock) {
  screen->selectPages(1, 1);
  state->areas.areaCount = 0;
  text::protectFile(&state->channels, kConfigurationFile);
  loadConfiguration(state);
  console::showWelcomeScreen(screen, clock);
  console::showProgressPanel(screen);
  text::protectFile(&state->channels, state->config.logPath);
  analysis::countLogLines(state);
  console::showProgressLabel(screen);
  analysis::computeThresholds(state);
  state->progressStep = 1;
  analysis::scanLog(state, [screen](int64_t step) { console::drawProgressStep(screen, step); });
  analysis::computeShares(state);
  report::writeBulletin(state, screen, clock, state->config.areaReportPath);
  analysis::rankAreas(state);
  report::writeBulletin(state, screen, clock, state->config.rankedReportPath);
}

}  // namespace

int runAnalysisWith(console::TextScreen* screen, const text::Clock& clock) {
  analysis::RunState state;
  try {
    runPhases(&state, screen, clock);
  } catch (const text::RunError& error) {
    return errorTrap(error, &state, screen);
  } catch (const std::exception& failure) {
    // A failure of the platform itself carries no error number; the terminal still comes back.
    endRun(&state, screen, 1);
    std::fprintf(stderr, "qxvorn: %s\n", failure.what());
    return 1;
  }
  return endRun(&state, screen, 0);
}

int runAnalysis() {
  installStopHandlers();
  const text::SystemClock clock;
  const std::unique_ptr<console::TextScreen> screen = console::openRealConsole();
  return runAnalysisWith(screen.get(), clock);
}

}  // namespace run
