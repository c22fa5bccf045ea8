#include "analysis/log_findings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/log_plan.h"
#include "analysis/log_ranges.h"
#include "files/read_file.h"
#include "text/stop_request.h"

namespace analysis {
namespace {

constexpr size_t kFindingsBlock = 256 * 1024;

// Where the reading of the lines stands between two bytes.
struct LineState {
  int64_t line = 1;
  bool afterLineFeed = false;  // the last byte kept in the line was a lone LF: a CR stays in it
  bool afterEndingCr = false;  // the last byte ended a line with a CR: an LF goes with it
  unsigned char lastByte = 0;  // the last byte read
};

// 16 bytes at a time in plain vector code, which every x86-64 and ARM64 processor takes whole.
constexpr size_t kLanes = 16;
using Lanes = unsigned char __attribute__((vector_size(kLanes)));
using Words = uint64_t __attribute__((vector_size(kLanes)));
// A lane of a tally of CRs holds up to 255 chunks.
constexpr int kChunksPerTally = 255;

inline Lanes load(const unsigned char* bytes) {
  Lanes lanes;
  std::memcpy(&lanes, bytes, kLanes);
  return lanes;
}

inline bool anySet(Lanes lanes) {
  Words words;
  std::memcpy(&words, &lanes, kLanes);
  return (words[0] | words[1]) != 0;
}

int64_t sumOf(Lanes lanes) {
  int64_t sum = 0;
  for (size_t k = 0; k < kLanes; ++k) sum += lanes[k];
  return sum;
}

// The block byte by byte, exactly as the line reader goes.
void readBlockExactly(const unsigned char* bytes, size_t size, LineState* state, LogBytes* found) {
  for (size_t k = 0; k < size; ++k) {
    const unsigned char byte = bytes[k];
    if (byte == 0) {
      found->nulBytes += 1;
      if (found->firstNulLine == 0) found->firstNulLine = state->line;
      state->afterEndingCr = false;
    } else if (byte == '\r') {
      if (state->afterLineFeed) {
        state->afterLineFeed = false;
        state->afterEndingCr = false;
      } else {
        state->line += 1;
        state->afterEndingCr = true;
      }
    } else if (byte == '\n') {
      if (state->afterEndingCr) {
        state->afterEndingCr = false;
      } else {
        found->loneLineFeeds += 1;
        if (found->firstLoneLineFeedLine == 0) found->firstLoneLineFeedLine = state->line;
        state->afterLineFeed = true;
      }
    } else {
      state->afterLineFeed = false;
      state->afterEndingCr = false;
    }
  }
}

// The bytes [0, size) of a block whose byte before (bytes[-1]) is the last one read. A chunk of
// 16 bytes with no NUL and no LF but one right after a CR, entered after no lone LF and with the
// byte before a line-ending CR exactly when it is a CR, changes nothing but the line: each of its
// CRs ends one. Every other chunk, and the bytes after the last whole chunk, go byte by byte.
void readBlock(const unsigned char* bytes, size_t size, LineState* state, LogBytes* found) {
  Lanes tally{};
  int chunks = 0;
  const auto addTally = [&] {
    state->line += sumOf(tally);
    tally = Lanes{};
    chunks = 0;
  };
  size_t at = 0;
  for (; at + kLanes <= size; at += kLanes) {
    const Lanes here = load(bytes + at);
    const Lanes before = load(bytes + at - 1);
    const Lanes odd =
        reinterpret_cast<Lanes>(here == 0) |
        (reinterpret_cast<Lanes>(here == '\n') & ~reinterpret_cast<Lanes>(before == '\r'));
    const bool clean = !state->afterLineFeed && state->afterEndingCr == (bytes[at - 1] == '\r');
    if (clean && !anySet(odd)) {
      tally -= reinterpret_cast<Lanes>(here == '\r');
      if (++chunks == kChunksPerTally) addTally();
      state->afterEndingCr = bytes[at + kLanes - 1] == '\r';
      continue;
    }
    addTally();
    readBlockExactly(bytes + at, kLanes, state, found);
  }
  addTally();
  readBlockExactly(bytes + at, size - at, state, found);
}

// What one range of the log holds, its lines counted from 1 at its start.
struct RangeFound {
  LogBytes found;
  int64_t lastLine = 1;        // the line the range ends in
  int64_t endOfData = -1;      // the offset of the range's first byte 26, or -1
  std::exception_ptr failure;  // what a read raised
};

// Reads [from, to) of the log, entering in `lines`, up to its first byte 26.
RangeFound readRange(const files::ReadFile& log, int64_t from, int64_t to, LineState lines) {
  RangeFound range;
  try {
    // One byte before the block's bytes keeps the last byte of the block before.
    const std::unique_ptr<unsigned char[]> block(new unsigned char[kFindingsBlock + kLanes]);
    for (int64_t offset = from; offset < to;) {
      text::raiseIfStopRequested();
      unsigned char* bytes = block.get() + kLanes;
      bytes[-1] = lines.lastByte;
      const auto wanted = static_cast<size_t>(std::min<int64_t>(to - offset, kFindingsBlock));
      const size_t got = log.readAt(offset, reinterpret_cast<char*>(bytes), wanted);
      if (got == 0) break;
      const void* end = std::memchr(bytes, files::kEndOfData, got);
      const size_t data = end != nullptr
                              ? static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes)
                              : got;
      readBlock(bytes, data, &lines, &range.found);
      if (data > 0) lines.lastByte = bytes[data - 1];
      if (end != nullptr) {
        range.endOfData = offset + static_cast<int64_t>(data);
        break;
      }
      offset += static_cast<int64_t>(got);
    }
  } catch (const std::exception&) {
    // The worker boundary: the merge raises what a read raised, in log order.
    range.failure = std::current_exception();
  }
  range.lastLine = lines.line;
  return range;
}

}  // namespace

LogBytes findLogBytes(analysis::RunState* state, std::optional<RangePlan> plan) {
  const RunConfig& config = state->config;
  const files::ReadFile log =
      files::ReadFile::open(config.logPath, {.file = config.pathsFile, .line = config.logPathLine});
  const int64_t size = log.size();
  // The log in ranges side by side as the run's read plans them, each range after the first
  // beginning at a line start.
  if (!plan) plan = planRanges(size, processorsAvailable());
  std::vector<int64_t> starts = rangeStarts(log, plan->rangeBytes);
  starts.push_back(size);
  const size_t ranges = starts.size() - 1;
  std::vector<RangeFound> found(ranges);
  readEachRange(ranges, plan->workers, [&](size_t k) {
    // Right after a CR LF whose CR ends its line.
    const LineState atLineStart{
        .line = 1, .afterLineFeed = false, .afterEndingCr = false, .lastByte = '\n'};
    found[k] = readRange(log, starts[k], starts[k + 1], k == 0 ? LineState{} : atLineStart);
  });
  // The ranges a stop left unread are missing.
  text::raiseIfStopRequested();
  // In log order: the lines of the ranges before each, up to the first byte 26.
  LogBytes total;
  int64_t linesBefore = 0;
  for (const RangeFound& range : found) {
    if (range.failure) std::rethrow_exception(range.failure);
    const LogBytes& here = range.found;
    if (total.firstLoneLineFeedLine == 0 && here.firstLoneLineFeedLine != 0) {
      total.firstLoneLineFeedLine = linesBefore + here.firstLoneLineFeedLine;
    }
    if (total.firstNulLine == 0 && here.firstNulLine != 0)
      total.firstNulLine = linesBefore + here.firstNulLine;
    total.loneLineFeeds += here.loneLineFeeds;
    total.nulBytes += here.nulBytes;
    if (range.endOfData >= 0) {
      const int64_t after = size - range.endOfData - 1;
      if (after > 0) {
        total.endOfDataLine = linesBefore + range.lastLine;
        total.bytesNotRead = after;
      }
      break;
    }
    linesBefore += range.lastLine - 1;
  }
  return total;
}

UnconfiguredMarkers findUnconfiguredMarkers(const analysis::RunState& state) {
  UnconfiguredMarkers found;
  const AreaTable& areas = state.areas;
  int64_t configured = 0;
  for (int64_t k = 1; k <= areas.areaCount; ++k)
    configured += areas.rows[static_cast<size_t>(k)].downloads;
  found.markers = state.totalDownloads - configured;
  int64_t inRows = 0;
  for (size_t k = 0; k < areas.rows.size(); ++k) {
    const auto number = static_cast<int64_t>(k);
    if (number >= 1 && number <= areas.areaCount) continue;
    if (areas.rows[k].downloads == 0) continue;
    found.numbers.push_back(number);
    inRows += areas.rows[k].downloads;
  }
  found.withoutRow = found.markers - inRows;
  return found;
}

}  // namespace analysis
