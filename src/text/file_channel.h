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

#include "text/file_identity.h"
#include "text/host_errors.h"
#include "text/replacement.h"
#include "text/run_error.h"

namespace text {

struct ChannelTable;

// Large blocks keep a log of any size to a few thousand system calls, in constant memory.
inline constexpr size_t kBlockSize = 256 * 1024;
// A file written goes out in blocks small enough for the heap to give again: each bulletin's
// block is the memory the one before it had, not a mapping of its own.
inline constexpr size_t kWriteBlockSize = 64 * 1024;
// Blocks start on a page: the kernel copies into a buffer at an odd offset several times slower.
inline constexpr std::align_val_t kBlockAlignment{4096};

struct AlignedBlockDelete {
  void operator()(char* block) const { ::operator delete[](block, kBlockAlignment); }
};
using AlignedBlock = std::unique_ptr<char[], AlignedBlockDelete>;

// What every open channel holds; a channel is a ReadingChannel or a WritingChannel, as its
// `mode` says.
struct FileChannel {
  FileMode mode = FileMode::reading;
  std::string path;  // as the open was asked for: every error raised for the channel names it
  int fd = -1;
  FileIdentity identity{};
  AlignedBlock buffer;
  size_t blockSize = kBlockSize;  // of the buffer; smaller only for a short file or range
  size_t fill = 0;                // bytes held in the buffer

  explicit FileChannel(FileMode channelMode) : mode(channelMode) {}
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;
  // Only reached when a table goes away without closing its files: nothing is put in place.
  virtual ~FileChannel();
};

struct ReadingChannel : FileChannel {
  ReadingChannel() : FileChannel(FileMode::reading) {}

  size_t position = 0;  // the next byte to deliver
  // The bytes before it are known to hold no byte 26 (position <= searched <= fill).
  size_t searched = 0;
  // Set until a read meets the physical end or a byte 26; no block is read after it clears.
  // Once a byte 26 is found the buffer holds nothing from it on.
  bool moreData = true;
  // Set once the data has ended at a byte 26.
  bool endedAtEndOfData = false;
  // Reading a byte range (openRangeForReading): read with pread from rangeNext, the data ending
  // at rangeEnd as at the file's end.
  bool ranged = false;
  int64_t rangeNext = 0;
  int64_t rangeEnd = 0;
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
  std::optional<RunError> failedWrite;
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

}  // namespace text
