// Writing a channel: text gathered into blocks and written out whole, CR LF after each line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/channels.h"
#include "text/file_channel.h"
#include "text/run_error.h"

namespace text {
namespace {

FileChannel* writingChannel(ChannelTable* table, int channel) {
  FileChannel* open = openChannel(table, channel);
  if (open->mode != FileMode::writing) raiseError(kBadFileMode);
  return open;
}

}  // namespace

ChannelFailure writeFailure(int hostError) {
  ChannelFailure failure;
  failure.number = errorForWrite(hostError);
  failure.hostError = hostError;
  return failure;
}

ChannelFailure flushBlock(FileChannel* open) {
  if (open->truncationPending) {
    open->truncationPending = false;
    if (ftruncate(open->fd, 0) != 0) {
      open->fill = 0;
      return writeFailure(errno);
    }
  }
  const char* from = open->buffer.get();
  size_t left = open->fill;
  open->fill = 0;
  while (left > 0) {
    const ssize_t count = write(open->fd, from, left);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return writeFailure(errno);
    if (count == 0) {
      ChannelFailure full;
      full.number = kDiskFull;
      return full;
    }
    // After a short write the rest is tried again, so that the cause (a full disk, a size
    // limit) shows in the errno of the next attempt.
    from += count;
    left -= static_cast<size_t>(count);
  }
  return {};
}

void writeText(ChannelTable* table, int channel, std::string_view text) {
  FileChannel* open = writingChannel(table, channel);
  while (!text.empty()) {
    if (open->fill == open->blockSize) {
      if (const ChannelFailure failure = flushBlock(open); failure.number != 0) {
        open->failedWrite = failure;
        raiseError(failure);
      }
    }
    const size_t piece = std::min(text.size(), open->blockSize - open->fill);
    std::memcpy(open->buffer.get() + open->fill, text.data(), piece);
    open->fill += piece;
    text.remove_prefix(piece);
  }
}

void writeLine(ChannelTable* table, int channel, std::string_view text) {
  writeText(table, channel, text);
  writeText(table, channel, "\r\n");
}

}  // namespace text
