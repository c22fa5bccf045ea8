// The inside of one open channel, shared by the files that open, read and write channels. Only
// the channel code includes it; everyone else goes through channels.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/file_identity.h"
#include "files/host_errors.h"
#include "files/read_file.h"
#include "files/replacement.h"
#include "text/run_error.h"

namespace files {

struct ChannelTable;

// A file written goes out in blocks small enough for the heap to give again: each bulletin's
// block is the memory the one before it had, not a mapping of its own.
inline constexpr size_t kWriteBlockSize = 64 * 1024;

// What every open channel holds; a channel is a ReadingChannel or a WritingChannel, as its
// `mode` says.
struct FileChannel {
  FileMode mode = FileMode::reading;
  std::string path;  // as the open was asked for: every error raised for the channel names it
  int fd = -1;       // -1 for a reading channel, whose file holds its descriptor
  FileIdentity identity{};
  AlignedBlock buffer;
  size_t blockSize = kBlockSize;  // of the buffer
  size_t fill = 0;                // bytes held in the buffer

  explicit FileChannel(FileMode channelMode) : mode(channelMode) {}
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;
  // Only reached when a table goes away without closing its files: nothing is put in place.
  virtual ~FileChannel();
};

// A channel open for reading: the file it reads holds its descriptor and its block, and the
// channel's own are unused.
struct ReadingChannel : FileChannel {
  explicit ReadingChannel(ReadFile opened)
      : FileChannel(FileMode::reading), file(std::move(opened)) {}

  ReadFile file;
};

struct WritingChannel : FileChannel {
  WritingChannel() : FileChannel(FileMode::writing) {}
  ~WritingChannel() override;

  // A new file that takes the old one's place at the close; none when the file is written in
  // place.
  std::unique_ptr<Replacement> replacement;
  // Written in place: the whole new content, gathered here while the old file stays as it was,
  // and written over it only when the file is put in place.
  std::string content;
  // Written in place, once its room is proved: the size of the old file, and whether the file
  // was lengthened to it (with bytes 26 past the old end, which a reader stops at).
  int64_t oldSize = 0;
  bool lengthened = false;
  // The failure of a block that could not be written. The file is unfinished for good: its
  // close puts nothing in place and raises this again.
  std::optional<text::RunError> failedWrite;
};

// The open channel `channel`; raises 52 for a number out of range or a channel not open.
FileChannel* openChannel(ChannelTable* table, int channel);
// The same for a channel open for reading; raises `wrongModeError` for one open for writing.
ReadingChannel* readingChannel(ChannelTable* table, int channel, int wrongModeError);
// The same for a channel open for writing; raises 54 for one open for reading.
WritingChannel* writingChannel(ChannelTable* table, int channel);

// Writes out what the channel still buffers to the new file, or adds it to `content` when the
// file is written in place. The buffer counts as empty either way; a failure is kept in
// failedWrite.
void flushBlock(WritingChannel* open);

}  // namespace files
