// A file open for reading, owned by whoever reads it: its descriptor and its aligned block. It
// hands out the bytes of the block as read or up to the first byte 26, consumes them, reads the
// next line by the line rules, and reads bytes at an offset. The channels read through one
// (channels.h); the log passes hold one of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "files/descriptor.h"
#include "files/file_identity.h"
#include "text/text_ops.h"

namespace files {

// Ends the data of a file read, wherever it stands.
inline constexpr char kEndOfData = 26;

// Large blocks keep a log of any size to a few thousand system calls, in constant memory.
inline constexpr size_t kBlockSize = 256 * 1024;
// Blocks start on a page: the kernel copies into a buffer at an odd offset several times slower.
inline constexpr std::align_val_t kBlockAlignment{4096};

struct AlignedBlockDelete {
  void operator()(char* block) const { ::operator delete[](block, kBlockAlignment); }
};
using AlignedBlock = std::unique_ptr<char[], AlignedBlockDelete>;

// The block for reading `bytes`: a short file or range needs no whole block, a few pages a few
// bytes more than it holds. A file that grows while it is read is read on in such blocks.
size_t blockFor(int64_t bytes);

// Where a path came from, for the error of an empty one to name: a file and its line, or nothing.
struct PathOrigin {
  std::string file;
  int64_t line = 0;
};

class ReadFile {
 public:
  // Opens `path` for reading, with the checks and errors of openForReading (channels.h); an
  // empty path raises 52 naming `origin`.
  static ReadFile open(std::string_view path, const PathOrigin& origin = {});
  // Takes over `fd`, open on the regular file `path` names, read in blocks of `blockSize`.
  ReadFile(Descriptor fd, std::string_view path, const FileIdentity& identity, size_t blockSize);
  ReadFile(ReadFile&&) noexcept = default;
  ReadFile& operator=(ReadFile&&) noexcept = default;
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ~ReadFile() = default;

  // The bytes [from, to) of the same file, read with pread on a descriptor of their own, so that
  // ranges of one file can be read side by side from several threads. The data ends at `to` as
  // at the end of the file, or at a byte 26 before it.
  ReadFile range(int64_t from, int64_t to) const;

  // The path as the open was asked for: every error raised for the file names it.
  const std::string& path() const { return path_; }
  const FileIdentity& identity() const { return identity_; }
  int descriptor() const { return fd_.get(); }
  // The size of the file, whatever has been read of it.
  int64_t size() const;
  // Up to `count` bytes from `offset` of the file, whatever has been read; fewer only at the end
  // of the file. Byte 26 is not looked for.
  size_t readAt(int64_t offset, char* bytes, size_t count) const;

  // The bytes not yet delivered, refilled from the file when none are left, ending before the
  // first byte 26. Empty at the end of the data.
  std::string_view heldBytes();
  // Marks the first `count` of heldBytes as delivered.
  void consume(size_t count);
  // The same bytes before the search for byte 26, for a pass that looks at every byte anyway: the
  // rest of the block as read, which may go on past a byte 26.
  std::string_view unsearchedBytes();
  // Marks the first `count` of unsearchedBytes as delivered; the caller has made sure that they
  // hold no byte 26, and turns to heldBytes for the bytes from the first one it meets.
  void consumeChecked(size_t count);

  // The next line without its line end. A CR ends a line and takes one LF after it along; a lone
  // LF stays in the line, and so does a CR right after it; NULs vanish; byte 26 ends the data.
  // Raises 62 when nothing remains, 5 for a line longer than text::kMaxLineLength bytes, naming it
  // by `lineNumber` (counted from 1; 0 when the caller does not count lines).
  text::Text readLine(int64_t lineNumber = 0);
  // Whether nothing remains to be read; never consumes data.
  bool atEnd();
  // Whether the data has ended at a byte 26.
  bool endedAtEndOfData() const { return endedAtEndOfData_; }
  // The offset in the file of the next byte to deliver.
  int64_t offset() const { return blockStart_ + static_cast<int64_t>(position_); }

 private:
  bool holdBytes();
  void searchFurther(size_t piece);
  bool refill();
  [[noreturn]] void raiseLineTooLong(int64_t lineNumber, bool holdsLineFeed) const;
  void appendWithoutNuls(int64_t lineNumber, const char* from, const char* to,
                         text::Text* line) const;

  Descriptor fd_;
  std::string path_;
  FileIdentity identity_{};
  AlignedBlock buffer_;
  size_t blockSize_ = kBlockSize;
  size_t fill_ = 0;      // bytes held in the buffer
  size_t position_ = 0;  // the next byte to deliver
  // The bytes before it are known to hold no byte 26 (position_ <= searched_ <= fill_).
  size_t searched_ = 0;
  // Set until a read meets the physical end or a byte 26; no block is read after it clears.
  // Once a byte 26 is found the buffer holds nothing from it on.
  bool moreData_ = true;
  bool endedAtEndOfData_ = false;
  // Reading a byte range: read with pread from rangeNext_, the data ending at rangeEnd_ as at the
  // file's end.
  bool ranged_ = false;
  int64_t rangeNext_ = 0;
  int64_t rangeEnd_ = 0;
  int64_t blockStart_ = 0;  // the offset of the block's first byte
  int64_t readTo_ = 0;      // the offset after the last byte read, when not ranged
};

}  // namespace files
