#include "analysis/log_findings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "text/channels.h"
#include "text/stop_request.h"

namespace analysis {
namespace {

constexpr int kLogChannel = kFileChannel;
constexpr size_t kFindingsBlock = 1024 * 1024;

// Where the reading of the lines stands between two bytes.
struct LineState {
  int64_t line = 1;
  bool afterLineFeed = false;  // the last byte kept in the line was a lone LF: a CR stays in it
  bool afterEndingCr = false;  // the last byte ended a line with a CR: an LF goes with it
  unsigned char lastByte = 0;  // the block's last byte, as read
};

// The counts of a block that tell whether it can be taken whole.
struct BlockCounts {
  int64_t crs = 0;
  int64_t nuls = 0;
  int64_t bareLineFeeds = 0;  // LFs whose byte before is no CR
};

// Plain counting loops the compiler turns into vector code.
BlockCounts countBlock(const unsigned char* bytes, size_t size, unsigned char before) {
  BlockCounts counts;
  if (size == 0) return counts;
  int64_t lineFeeds = bytes[0] == '\n' ? 1 : 0;
  int64_t pairs = bytes[0] == '\n' && before == '\r' ? 1 : 0;
  int64_t crs = bytes[0] == '\r' ? 1 : 0;
  int64_t nuls = bytes[0] == 0 ? 1 : 0;
  for (size_t k = 1; k < size; ++k) {
    const unsigned char byte = bytes[k];
    crs += byte == '\r';
    nuls += byte == 0;
    lineFeeds += byte == '\n';
    pairs += (byte == '\n') & (bytes[k - 1] == '\r');
  }
  counts.crs = crs;
  counts.nuls = nuls;
  counts.bareLineFeeds = lineFeeds - pairs;
  return counts;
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
  if (size > 0) state->lastByte = bytes[size - 1];
}

// A block without lone LFs, entered after no lone LF: every CR ends a line, and the NULs change
// nothing else. Only the first NUL of the log needs its line found.
void takeBlockWhole(const unsigned char* bytes, size_t size, const BlockCounts& counts,
                    LineState* state, LogBytes* found) {
  if (counts.nuls > 0 && found->firstNulLine == 0) {
    const auto* nul = static_cast<const unsigned char*>(std::memchr(bytes, 0, size));
    found->firstNulLine = state->line + std::count(bytes, nul, '\r');
  }
  found->nulBytes += counts.nuls;
  state->line += counts.crs;
  state->lastByte = bytes[size - 1];
  state->afterEndingCr = state->lastByte == '\r';
}

}  // namespace

LogBytes findLogBytes(analysis::RunState* state) {
  text::ChannelTable* channels = &state->channels;
  text::openForReading(channels, state->config.logPath, kLogChannel);
  const int64_t size = text::fileSize(channels, kLogChannel);
  const std::unique_ptr<unsigned char[]> block(new unsigned char[kFindingsBlock]);
  LogBytes found;
  LineState lines;
  for (int64_t offset = 0; offset < size;) {
    text::raiseIfStopRequested();
    auto* bytes = block.get();
    size_t got = text::readBytesAt(channels, kLogChannel, offset, reinterpret_cast<char*>(bytes),
                                   kFindingsBlock);
    if (got == 0) break;
    const void* end = std::memchr(bytes, text::kEndOfData, got);
    const size_t data =
        end != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes) : got;
    const BlockCounts counts = countBlock(bytes, data, lines.lastByte);
    if (data > 0 && !lines.afterLineFeed && counts.bareLineFeeds == 0) {
      takeBlockWhole(bytes, data, counts, &lines, &found);
    } else {
      readBlockExactly(bytes, data, &lines, &found);
    }
    offset += static_cast<int64_t>(got);
    if (end != nullptr) {
      const int64_t after =
          size - (offset - static_cast<int64_t>(got) + static_cast<int64_t>(data)) - 1;
      if (after > 0) {
        found.endOfDataLine = lines.line;
        found.bytesNotRead = after;
      }
      break;
    }
  }
  text::closeChannel(channels, kLogChannel);
  return found;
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
