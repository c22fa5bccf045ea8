// Reading a channel: blocks read whole, lines cut at CR, the data ended at the first byte 26.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "text/channels.h"
#include "text/file_channel.h"
#include "text/run_error.h"
#include "text/stop_request.h"

// A log over 2 GiB, and ranges in it, on 32-bit processors too.
static_assert(sizeof(off_t) == 8, "file offsets need 64 bits (_FILE_OFFSET_BITS=64)");

namespace text {
namespace {

// The line reader looks for byte 26 a piece at a time, so that a line read across a block end
// leaves the rest of the new block unsearched for the passes that search it themselves.
constexpr size_t kSearchPiece = 4096;

// Reads the next block once every byte held is delivered, without looking for byte 26 in it.
// False when nothing is held and nothing more can be read.
bool holdBytes(ReadingChannel* open) {
  if (open->position < open->fill) return true;
  if (!open->moreData) return false;
  open->position = 0;
  open->searched = 0;
  open->fill = 0;
  ssize_t count = 0;
  for (;;) {
    text::raiseIfStopRequested();
    text::redrawIfWindowChanged();
    if (open->ranged) {
      // The length left is compared in 64 bits: a size_t has 32 on some processors.
      const int64_t left = open->rangeEnd - open->rangeNext;
      const auto want =
          static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(open->blockSize)));
      count = want == 0
                  ? 0
                  : pread(open->fd, open->buffer.get(), want, static_cast<off_t>(open->rangeNext));
      if (count > 0) open->rangeNext += count;
    } else {
      count = read(open->fd, open->buffer.get(), open->blockSize);
    }
    if (count >= 0) break;
    if (errno == EINTR) continue;
    raiseError(errorForRead(errno), {.hostError = errno, .path = open->path});
  }
  if (count == 0) open->moreData = false;
  open->fill = static_cast<size_t>(count);
  return open->fill > 0;
}

// Looks for byte 26 in up to `piece` more bytes of the block; the one found ends the data.
void searchFurther(ReadingChannel* open, size_t piece) {
  const size_t from = open->searched;
  const size_t to = open->fill - from > piece ? from + piece : open->fill;
  const void* stop = std::memchr(open->buffer.get() + from, kEndOfData, to - from);
  if (stop == nullptr) {
    open->searched = to;
    return;
  }
  open->fill = static_cast<size_t>(static_cast<const char*>(stop) - open->buffer.get());
  open->searched = open->fill;
  open->moreData = false;
  open->endedAtEndOfData = true;
}

// Makes at least one byte before the end of the data deliverable, searching the next piece of
// the block and reading the next block as needed. False at the end of the data.
bool refill(ReadingChannel* open) {
  if (open->position < open->searched) return true;
  if (!holdBytes(open)) return false;
  searchFurther(open, kSearchPiece);
  return open->position < open->searched;
}

// Raises 5 for line `lineNumber` of the channel (0 when not known), which is too long to read.
// A line that holds a line feed alone most likely comes from a file saved with line feeds
// alone, and the reason says so.
[[noreturn]] void raiseLineTooLong(const ReadingChannel& open, int64_t lineNumber,
                                   bool holdsLineFeed) {
  std::string reason = "longer than " + std::to_string(kMaxLineLength) + " bytes";
  if (holdsLineFeed) reason += "; lines end in CR LF, a line feed alone does not end a line";
  raiseError(kIllegalFunctionCall,
             {.path = open.path, .line = lineNumber, .reason = std::move(reason)});
}

bool holdsLineFeed(const Text& line, const char* from, const char* to) {
  return line.find('\n') != Text::npos ||
         std::memchr(from, '\n', static_cast<size_t>(to - from)) != nullptr;
}

// Appends the bytes of [from, to) to the line without its NULs.
void appendWithoutNuls(const ReadingChannel& open, int64_t lineNumber, const char* from,
                       const char* to, Text* line) {
  while (from < to) {
    const void* nul = std::memchr(from, 0, static_cast<size_t>(to - from));
    const char* end = nul != nullptr ? static_cast<const char*>(nul) : to;
    if (line->size() + static_cast<size_t>(end - from) > kMaxLineLength) {
      raiseLineTooLong(open, lineNumber, holdsLineFeed(*line, from, end));
    }
    line->append(from, end);
    from = nul != nullptr ? end + 1 : to;
  }
}

}  // namespace

ReadingChannel* readingChannel(ChannelTable* table, int channel, int wrongModeError) {
  FileChannel* open = openChannel(table, channel);
  if (open->mode != FileMode::reading) raiseError(wrongModeError, {.path = open->path});
  return static_cast<ReadingChannel*>(open);
}

Text readLine(ChannelTable* table, int channel, int64_t lineNumber) {
  ReadingChannel* open = readingChannel(table, channel, kInputPastEnd);
  if (!refill(open)) raiseError(kInputPastEnd, {.path = open->path});
  Text line;
  bool afterLineFeed = false;  // the last byte kept was LF (a CR after it stays in the line)
  while (refill(open)) {
    const char* from = open->buffer.get() + open->position;
    const char* end = open->buffer.get() + open->searched;
    const void* found = std::memchr(from, '\r', static_cast<size_t>(end - from));
    const char* cr = found != nullptr ? static_cast<const char*>(found) : end;
    const size_t before = line.size();
    appendWithoutNuls(*open, lineNumber, from, cr, &line);
    if (line.size() > before) afterLineFeed = line.back() == '\n';
    open->position = static_cast<size_t>(cr - open->buffer.get());
    if (cr == end) continue;
    open->position += 1;
    if (afterLineFeed) {
      if (line.size() + 1 > kMaxLineLength) raiseLineTooLong(*open, lineNumber, true);
      line.push_back('\r');
      afterLineFeed = false;
      continue;
    }
    // The one byte after a line-ending CR: an LF goes with it, anything else starts the next line.
    if (refill(open) && open->buffer[open->position] == '\n') open->position += 1;
    return line;
  }
  return line;
}

int atEndOfFile(ChannelTable* table, int channel) {
  ReadingChannel* open = readingChannel(table, channel, kBadFileMode);
  return refill(open) ? 0 : -1;
}

std::string_view peekBufferedBytes(ChannelTable* table, int channel) {
  ReadingChannel* open = readingChannel(table, channel, kBadFileMode);
  if (!refill(open)) return {};
  searchFurther(open, open->blockSize);
  return std::string_view(open->buffer.get() + open->position, open->searched - open->position);
}

std::string_view peekUnsearchedBytes(ChannelTable* table, int channel) {
  ReadingChannel* open = readingChannel(table, channel, kBadFileMode);
  if (!holdBytes(open)) return {};
  return std::string_view(open->buffer.get() + open->position, open->fill - open->position);
}

void consumeBytes(ChannelTable* table, int channel, size_t count) {
  ReadingChannel* open = readingChannel(table, channel, kBadFileMode);
  if (count > open->searched - open->position) {
    raiseError(kIllegalFunctionCall, {.path = open->path});
  }
  open->position += count;
}

void consumeCheckedBytes(ChannelTable* table, int channel, size_t count) {
  ReadingChannel* open = readingChannel(table, channel, kBadFileMode);
  if (count > open->fill - open->position) {
    raiseError(kIllegalFunctionCall, {.path = open->path});
  }
  open->position += count;
  open->searched = std::max(open->searched, open->position);
}

bool endedAtEndOfData(ChannelTable* table, int channel) {
  return readingChannel(table, channel, kBadFileMode)->endedAtEndOfData;
}

int64_t fileSize(ChannelTable* table, int channel) {
  ReadingChannel* open = readingChannel(table, channel, kBadFileMode);
  struct stat info {};
  if (fstat(open->fd, &info) != 0) {
    raiseError(errorForRead(errno), {.hostError = errno, .path = open->path});
  }
  return static_cast<int64_t>(info.st_size);
}

size_t readBytesAt(ChannelTable* table, int channel, int64_t offset, char* bytes, size_t count) {
  ReadingChannel* open = readingChannel(table, channel, kBadFileMode);
  size_t got = 0;
  while (got < count) {
    const ssize_t part = pread(open->fd, bytes + got, count - got,
                               static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (part == 0) break;
    if (part < 0) {
      if (errno == EINTR) continue;
      raiseError(errorForRead(errno), {.hostError = errno, .path = open->path});
    }
    got += static_cast<size_t>(part);
  }
  return got;
}

}  // namespace text
