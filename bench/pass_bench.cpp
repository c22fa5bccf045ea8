// Runs one log pass of the system alone over a log, for timing from outside:
//
//   qx_pass_bench read LOG    the log read as the passes read it, block by block, nothing looked
//   at:
//                             what any pass costs before its own work
//   qx_pass_bench count LOG   the line-count pass on one thread
//   qx_pass_bench scan LOG    the line-count pass, the thresholds and the scan, on one thread
//   qx_pass_bench once LOG    the one read (count and scan together) on one thread
//   qx_pass_bench ranges N LOG  the one read in byte ranges on N workers, whatever the log's size
//
// Prints what the pass found, so that a run can be checked against the program's bulletins.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "analysis/log_read.h"
#include "analysis/run_state.h"
#include "files/read_file.h"
#include "text/run_error.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc >= 3 ? argv[1] : "";
  const bool ranges = mode == "ranges" && argc == 4;
  if (mode != "read" && mode != "count" && mode != "scan" && mode != "once" && !ranges) {
    std::fprintf(stderr, "usage: %s read|count|scan|once LOG, or ranges N LOG\n", argv[0]);
    return 2;
  }
  analysis::RunState state;
  state.config.logPath = argv[argc - 1];
  int64_t steps = 0;
  try {
    if (mode == "read") {
      files::ReadFile log = files::ReadFile::open(state.config.logPath);
      uint64_t bytes = 0;
      for (std::string_view block; !(block = log.heldBytes()).empty();) {
        bytes += block.size();
        log.consume(block.size());
      }
      std::printf("bytes %llu\n", static_cast<unsigned long long>(bytes));
      return 0;
    }
    if (mode == "once" || ranges) {
      const int workers = ranges ? std::atoi(argv[2]) : 1;
      // About four ranges per worker, as the program plans them, from any size on.
      const auto size = static_cast<int64_t>(std::filesystem::file_size(state.config.logPath));
      analysis::RangePlan plan;
      if (ranges)
        plan = {.rangeBytes = std::max<int64_t>(1, size / (4 * workers)), .workers = workers};
      analysis::countAndScanLog(&state, plan);
      std::printf("lines %lld processed %lld downloads %lld\n",
                  static_cast<long long>(state.lineCount),
                  static_cast<long long>(state.processedLines),
                  static_cast<long long>(state.totalDownloads));
      return 0;
    }
    // On one thread, whatever the log's size.
    const analysis::RangePlan oneThread;
    analysis::countLogLines(&state, oneThread);
    if (mode == "scan") {
      analysis::computeThresholds(&state);
      state.progressStep = 1;
      analysis::scanLog(
          &state, [&steps](int64_t) { steps += 1; }, oneThread);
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
