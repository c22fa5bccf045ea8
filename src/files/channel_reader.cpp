// Reading a channel: the file it holds (read_file.h) does the reading.
#include <string_view>

#include "files/channels.h"
#include "files/file_channel.h"
#include "files/read_file.h"
#include "text/run_error.h"

namespace files {

ReadingChannel* readingChannel(ChannelTable* table, int channel, int wrongModeError) {
  FileChannel* open = openChannel(table, channel);
  if (open->mode != FileMode::reading) text::raiseError(wrongModeError, {.path = open->path});
  return static_cast<ReadingChannel*>(open);
}

text::Text readLine(ChannelTable* table, int channel, int64_t lineNumber) {
  return readingChannel(table, channel, text::kInputPastEnd)->file.readLine(lineNumber);
}

int atEndOfFile(ChannelTable* table, int channel) {
  return readingChannel(table, channel, text::kBadFileMode)->file.atEnd() ? -1 : 0;
}

std::string_view peekBufferedBytes(ChannelTable* table, int channel) {
  return readingChannel(table, channel, text::kBadFileMode)->file.heldBytes();
}

void consumeBytes(ChannelTable* table, int channel, size_t count) {
  readingChannel(table, channel, text::kBadFileMode)->file.consume(count);
}

}  // namespace files
