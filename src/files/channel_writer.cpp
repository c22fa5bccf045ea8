// Writing a channel: text gathered into blocks and written out whole, CR LF after each line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/channels.h"
#include "files/file_channel.h"
#include "files/host_errors.h"
#include "text/run_error.h"

namespace files {
namespace {

// Keeps the failure of a block for the close, then raises it.
[[noreturn]] void failBlock(WritingChannel* open, int number, int hostError) {
  open->failedWrite = text::makeError(number, {.hostError = hostError, .path = open->path});
  text::raiseError(*open->failedWrite);
}

}  // namespace

WritingChannel* writingChannel(ChannelTable* table, int channel) {
  FileChannel* open = openChannel(table, channel);
  if (open->mode != FileMode::writing) text::raiseError(text::kBadFileMode, {.path = open->path});
  return static_cast<WritingChannel*>(open);
}

void flushBlock(WritingChannel* open) {
  const char* from = open->buffer.get();
  size_t left = open->fill;
  open->fill = 0;
  if (open->replacement == nullptr) {
    open->content.append(from, left);
    return;
  }
  while (left > 0) {
    const ssize_t count = write(open->fd, from, left);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) failBlock(open, errorForWrite(errno), errno);
    if (count == 0) failBlock(open, text::kDiskFull, 0);
    // After a short write the rest is tried again, so that the cause (a full disk, a size
    // limit) shows in the errno of the next attempt.
    from += count;
    left -= static_cast<size_t>(count);
  }
}

void writeText(ChannelTable* table, int channel, std::string_view text) {
  WritingChannel* open = writingChannel(table, channel);
  while (!text.empty()) {
    if (open->fill == open->blockSize) flushBlock(open);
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

}  // namespace files
