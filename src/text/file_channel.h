// The inside of one open channel, shared by the files that open, read and write channels. Only
// the channel code includes it; everyone else goes through channels.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "text/channels.h"
#include "text/host_errors.h"
#include "text/replacement.h"
#include "text/run_error.h"

namespace text {

// Large blocks keep a log of any size to a few thousand system calls, in constant memory.
inline constexpr size_t kBlockSize = 256 * 1024;
// The longest line readLine delivers: one less than the longest text.
inline constexpr size_t kMaxLineLength = 32766;
inline constexpr char kEndOfData = 26;
// Blocks start on a page: the kernel copies into a buffer at an odd offset several times slower.
inline constexpr std::align_val_t kBlockAlignment{4096};

struct AlignedBlockDelete {
  void operator()(char* block) const { ::operator delete[](block, kBlockAlignment); }
};
using AlignedBlock = std::unique_ptr<char[], AlignedBlockDelete>;

struct FileChannel {
  FileMode mode = FileMode::reading;
  int fd = -1;
  ChannelTable::FileIdentity identity{};
  AlignedBlock buffer;
  size_t blockSize = kBlockSize;  // of the buffer; smaller only for a short range
  size_t fill = 0;                // bytes held in the buffer
  size_t position = 0;            // reading: the next byte to deliver
  // Reading: the bytes before it are known to hold no byte 26 (position <= searched <= fill).
  size_t searched = 0;
  // Reading: set until a read meets the physical end or a byte 26; no block is read after it
  // clears. Once a byte 26 is found the buffer holds nothing from it on.
  bool moreData = true;
  // Reading: set once the data has ended at a byte 26.
  bool endedAtEndOfData = false;
  // Reading a byte range (openRangeForReading): read with pread from rangeNext, the data ending
  // at rangeEnd as at the file's end.
  bool ranged = false;
  int64_t rangeNext = 0;
  int64_t rangeEnd = 0;
  // Writing: a new file that takes the old one's place at the close; none when the file is
  // written in place.
  std::unique_ptr<Replacement> replacement;
  bool truncationPending = false;  // writing in place: the old content is still in the file
  // Writing: the failure of a block that could not be written. The file is unfinished for
  // good: its close puts nothing in place and raises this again.
  RunError failedWrite;

  FileChannel() = default;
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;
  ~FileChannel();
};

// The open channel `channel`; raises 52 for a number out of range or a channel not open.
FileChannel* openChannel(ChannelTable* table, int channel);

// A failure seen on the way out of a channel, raised once the channel is closed: number 0 for
// none.
using ChannelFailure = RunError;

ChannelFailure writeFailure(int hostError);

// Writes out what a channel being written still buffers, cutting the old content first when the
// file is written in place. The buffer counts as empty either way.
ChannelFailure flushBlock(FileChannel* open);

}  // namespace text
