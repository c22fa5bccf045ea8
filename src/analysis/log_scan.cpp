#include "analysis/log_scan.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include "analysis/area_tally.h"
#include "analysis/line_blocks.h"
#include "run/run_error.h"
#include "text/channels.h"

namespace analysis {
namespace {

constexpr int kLogChannel = 1;
constexpr int64_t kProgressSteps = 50;
constexpr size_t kNoLineEnd = static_cast<size_t>(-1);

// Ends one scanned line: counts it, and takes the next progress step when the count reaches its
// threshold (one step at most per line).
void finishLine(run::RunState* state, const StepListener& onStep) {
  state->processedLines += 1;
  const int64_t step = state->progressStep;
  if (step >= 0 && step <= kProgressSteps && state->processedLines == state->thresholds[step]) {
    if (onStep) onStep(step);
    state->progressStep = step + 1;
  }
}

// The position of the first CR in chunks [from, chunks), or kNoLineEnd.
size_t nextLineEnd(const ChunkMasks& masks, size_t from, size_t chunks) {
  for (size_t k = from; k < chunks; ++k) {
    if (masks.carriageReturns[k] != 0) {
      return k * kChunkBytes + static_cast<size_t>(std::countr_zero(masks.carriageReturns[k]));
    }
  }
  return kNoLineEnd;
}

// Scans the complete lines of a clean stretch in byte order: each "(" where it stands, each CR
// as the end of its line. A number text stops at its line's CR.
void scanCleanLines(const char* data, const CleanLines& clean, const ChunkMasks& masks,
                    run::RunState* state, const StepListener& onStep) {
  int64_t linesLeft = clean.lines;
  for (size_t k = 0; k < clean.chunks; ++k) {
    uint64_t crs = masks.carriageReturns[k];
    uint64_t parens = masks.parens[k];
    while ((crs | parens) != 0) {
      const uint64_t events = crs | parens;
      const uint64_t first = events & (~events + 1);
      if ((crs & first) != 0) {
        crs ^= first;
        finishLine(state, onStep);
        linesLeft -= 1;
        if (linesLeft == 0) return;
        continue;
      }
      parens ^= first;
      const size_t at = k * kChunkBytes + static_cast<size_t>(std::countr_zero(first));
      const size_t lineEnd = crs != 0 ? k * kChunkBytes + static_cast<size_t>(std::countr_zero(crs))
                                      : nextLineEnd(masks, k + 1, clean.chunks);
      if (lineEnd == kNoLineEnd) return;  // the rest belongs to a line not complete here
      if (lineEnd - at < kMarkerLength || !isMarker(data + at)) continue;
      const size_t textStart = at + kMarkerLength;
      countMarker(
          std::string_view(data + textStart, std::min(kNumberTextLength, lineEnd - textStart)),
          state);
    }
  }
}

}  // namespace

void countLogLines(run::RunState* state) {
  text::ChannelTable* channels = &state->channels;
  text::openForReading(channels, state->config.logPath, kLogChannel);
  // The first two lines are read without looking for the end, then at least one more; the
  // lines after the first two are the count.
  const int64_t countBefore = state->lineCount;
  ChunkMasks masks;
  int64_t lines = 0;
  for (;;) {
    const std::string_view buffered = text::peekBufferedBytes(channels, kLogChannel);
    if (buffered.empty()) break;
    const CleanLines clean = findCleanLines(buffered, /*withParens=*/false, &masks);
    if (clean.lines > 0) {
      lines += clean.lines;
      text::consumeBytes(channels, kLogChannel, clean.length);
    } else {
      state->lineCount = countBefore + std::max<int64_t>(0, lines - 2);
      text::readLine(channels, kLogChannel);
      lines += 1;
    }
  }
  state->lineCount = countBefore + std::max<int64_t>(0, lines - 2);
  if (lines < 3) {
    // Fewer than three lines: the next read is the one past the end.
    text::readLine(channels, kLogChannel);
    run::raiseError(62);
  }
  text::closeAllChannels(channels);
}

void computeThresholds(run::RunState* state) {
  for (int64_t i = 1; i <= kProgressSteps; ++i) {
    const int64_t product = state->lineCount * i;
    int64_t quotient = product / kProgressSteps;
    if (product % kProgressSteps != 0 && product < 0) quotient -= 1;  // rounded down
    state->thresholds[i] = quotient;
  }
}

void scanLog(run::RunState* state, const StepListener& onStep) {
  text::ChannelTable* channels = &state->channels;
  text::openForReading(channels, state->config.logPath, kLogChannel);
  ChunkMasks masks;
  for (;;) {
    const std::string_view buffered = text::peekBufferedBytes(channels, kLogChannel);
    if (buffered.empty()) break;
    const CleanLines clean = findCleanLines(buffered, /*withParens=*/true, &masks);
    if (clean.lines > 0) {
      scanCleanLines(buffered.data(), clean, masks, state, onStep);
      text::consumeBytes(channels, kLogChannel, clean.length);
    } else {
      // A line the buffer alone cannot tell: the line reader delivers it exactly.
      tallyLine(text::readLine(channels, kLogChannel), state);
      finishLine(state, onStep);
    }
  }
  text::closeChannel(channels, kLogChannel);
}

}  // namespace analysis
