// Reading a channel: the file it holds (read_file.h) does the reading.
#include <string_view>

#include "text/channels.h"
#include "text/file_channel.h"
#include "text/read_file.h"
#include "text/run_error.h"

namespace text {

ReadingChannel* readingChannel(ChannelTable* table, int channel, int wrongModeError) {
  FileChannel* open = openChannel(table, channel);
  if (open->mode != FileMode::reading) raiseError(wrongModeError, {.path = open->path});
  return static_cast<ReadingChannel*>(open);
}

Text readLine(ChannelTable* table, int channel, int64_t lineNumber) {
  return readingChannel(table, channel, kInputPastEnd)->file.readLine(lineNumber);
}

int atEndOfFile(ChannelTable* table, int channel) {
  return readingChannel(table, channel, kBadFileMode)->file.atEnd() ? -1 : 0;
}

std::string_view peekBufferedBytes(ChannelTable* table, int channel) {
  return readingChannel(table, channel, kBadFileMode)->file.heldBytes();
}

void consumeBytes(ChannelTable* table, int channel, size_t count) {
  readingChannel(table, channel, kBadFileMode)->file.consume(count);
}

}  // namespace text
