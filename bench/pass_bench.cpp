// Runs one log pass of the system alone over a log, for timing from outside:
//
//   qx_pass_bench read LOG    the log read through channel 1 block by block, nothing looked at:
//                             what any pass costs before its own work
//   qx_pass_bench count LOG   the line-count pass
//   qx_pass_bench scan LOG    the line-count pass, the thresholds and the scan
//
// Prints what the pass found, so that a run can be checked against the program's bulletins.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "analysis/log_scan.h"
#include "analysis/run_state.h"
#include "text/channels.h"
#include "text/run_error.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "read" && mode != "count" && mode != "scan") {
    std::fprintf(stderr, "usage: %s read|count|scan LOG\n", argv[0]);
    return 2;
  }
  analysis::RunState state;
  state.config.logPath = argv[2];
  int64_t steps = 0;
  try {
    if (mode == "read") {
      text::openForReading(&state.channels, state.config.logPath, 1);
      uint64_t bytes = 0;
      for (std::string_view block;
           !(block = text::peekBufferedBytes(&state.channels, 1)).empty();) {
        bytes += block.size();
        text::consumeBytes(&state.channels, 1, block.size());
      }
      text::closeAllChannels(&state.channels);
      std::printf("bytes %llu\n", static_cast<unsigned long long>(bytes));
      return 0;
    }
    analysis::countLogLines(&state);
    if (mode == "scan") {
      analysis::computeThresholds(&state);
      state.progressStep = 1;
      analysis::scanLog(&state, [&steps](int64_t) { steps += 1; });
    }
  } catch (const text::RunError& error) {
    std::fprintf(stderr, "error %d\n", error.number);
    return 1;
  }
  std::printf("lines %lld", static_cast<long long>(state.lineCount));
  if (mode == "scan") {
    std::printf(" processed %lld downloads %lld steps %lld",
                static_cast<long long>(state.processedLines),
                static_cast<long long>(state.totalDownloads), static_cast<long long>(steps));
  }
  std::printf("\n");
  return 0;
}
