// Reading a file: blocks read whole, lines cut at CR, the data ended at the first byte 26.
#include "files/read_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <utility>

#include "files/host_errors.h"
#include "files/host_file.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace files {
namespace {

// The line reader looks for byte 26 a piece at a time, so that a line read across a block end
// leaves the rest of the new block unsearched for the passes that search it themselves.
constexpr size_t kSearchPiece = 4096;

bool holdsLineFeed(const text::Text& line, const char* from, const char* to) {
  return line.find('\n') != text::Text::npos ||
         std::memchr(from, '\n', static_cast<size_t>(to - from)) != nullptr;
}

}  // namespace

// In 64 bits: a range may be longer than a size_t holds on some processors.
size_t blockFor(int64_t bytes) {
  return static_cast<size_t>(
      std::min(static_cast<int64_t>(kBlockSize), (std::max<int64_t>(0, bytes) / 4096 + 1) * 4096));
}

ReadFile::ReadFile(Descriptor fd, std::string_view path, const FileIdentity& identity,
                   size_t blockSize)
    : fd_(std::move(fd)),
      path_(path),
      identity_(identity),
      buffer_(new (kBlockAlignment) char[blockSize]),
      blockSize_(blockSize) {}

ReadFile ReadFile::range(int64_t from, int64_t to) const {
  assert(from >= 0 && to >= from);
  const platform::Answer copy = platform::duplicate(fd_.get());
  if (copy.value < 0) {
    text::raiseError(errorForOpen(copy.hostError, FileMode::reading, /*parentFound=*/true),
                     {.hostError = copy.hostError, .path = path_});
  }
  ReadFile range(Descriptor(static_cast<int>(copy.value)), path_, identity_, blockFor(to - from));
  range.ranged_ = true;
  range.rangeNext_ = from;
  range.rangeEnd_ = to;
  range.blockStart_ = from;
  return range;
}

int64_t ReadFile::size() const {
  const platform::Answer size = platform::fileSize(fd_.get());
  if (size.value < 0) {
    text::raiseError(errorForRead(size.hostError), {.hostError = size.hostError, .path = path_});
  }
  return size.value;
}

size_t ReadFile::readAt(int64_t offset, char* bytes, size_t count) const {
  size_t got = 0;
  while (got < count) {
    const platform::Answer part = platform::readBytes(fd_.get(), bytes + got, count - got,
                                                      offset + static_cast<int64_t>(got));
    if (part.value == 0) break;
    if (platform::interrupted(part)) continue;
    if (part.value < 0) {
      text::raiseError(errorForRead(part.hostError), {.hostError = part.hostError, .path = path_});
    }
    got += static_cast<size_t>(part.value);
  }
  return got;
}

// Reads the next block once every byte held is delivered, without looking for byte 26 in it.
// False when nothing is held and nothing more can be read.
bool ReadFile::holdBytes() {
  if (position_ < fill_) return true;
  if (!moreData_) return false;
  position_ = 0;
  searched_ = 0;
  fill_ = 0;
  size_t want = blockSize_;
  int64_t offset = -1;  // the file's own position
  if (ranged_) {
    // The length left is compared in 64 bits: a size_t has 32 on some processors.
    want = static_cast<size_t>(
        std::min<int64_t>(rangeEnd_ - rangeNext_, static_cast<int64_t>(blockSize_)));
    offset = rangeNext_;
  }
  blockStart_ = ranged_ ? rangeNext_ : readTo_;
  platform::Answer read{.value = 0, .hostError = 0};
  for (;;) {
    text::raiseIfStopRequested();
    text::redrawIfWindowChanged();
    if (want > 0) read = platform::readBytes(fd_.get(), buffer_.get(), want, offset);
    if (!platform::interrupted(read)) break;
  }
  if (read.value < 0) {
    text::raiseError(errorForRead(read.hostError), {.hostError = read.hostError, .path = path_});
  }
  const int64_t count = read.value;
  if (ranged_) {
    rangeNext_ += count;
  } else {
    readTo_ += count;
  }
  if (count == 0) moreData_ = false;
  fill_ = static_cast<size_t>(count);
  return fill_ > 0;
}

// Looks for byte 26 in up to `piece` more bytes of the block; the one found ends the data.
void ReadFile::searchFurther(size_t piece) {
  const size_t from = searched_;
  const size_t to = fill_ - from > piece ? from + piece : fill_;
  const void* stop = std::memchr(buffer_.get() + from, kEndOfData, to - from);
  if (stop == nullptr) {
    searched_ = to;
    return;
  }
  fill_ = static_cast<size_t>(static_cast<const char*>(stop) - buffer_.get());
  searched_ = fill_;
  moreData_ = false;
  endedAtEndOfData_ = true;
}

// Makes at least one byte before the end of the data deliverable, searching the next piece of
// the block and reading the next block as needed. False at the end of the data.
bool ReadFile::refill() {
  if (position_ < searched_) return true;
  if (!holdBytes()) return false;
  searchFurther(kSearchPiece);
  return position_ < searched_;
}

// A line that holds a line feed alone most likely comes from a file saved with line feeds
// alone, and the reason says so.
void ReadFile::raiseLineTooLong(int64_t lineNumber, bool holdsLineFeed) const {
  std::string reason = "longer than " + std::to_string(text::kMaxLineLength) + " bytes";
  if (holdsLineFeed) reason += "; lines end in CR LF, a line feed alone does not end a line";
  text::raiseError(text::kIllegalFunctionCall,
                   {.path = path_, .line = lineNumber, .reason = std::move(reason)});
}

// Appends the bytes of [from, to) to the line without its NULs.
void ReadFile::appendWithoutNuls(int64_t lineNumber, const char* from, const char* to,
                                 text::Text* line) const {
  while (from < to) {
    const void* nul = std::memchr(from, 0, static_cast<size_t>(to - from));
    const char* end = nul != nullptr ? static_cast<const char*>(nul) : to;
    if (line->size() + static_cast<size_t>(end - from) > text::kMaxLineLength) {
      raiseLineTooLong(lineNumber, holdsLineFeed(*line, from, end));
    }
    line->append(from, end);
    from = nul != nullptr ? end + 1 : to;
  }
}

text::Text ReadFile::readLine(int64_t lineNumber) {
  if (!refill()) text::raiseError(text::kInputPastEnd, {.path = path_});
  text::Text line;
  bool afterLineFeed = false;  // the last byte kept was LF (a CR after it stays in the line)
  while (refill()) {
    const char* from = buffer_.get() + position_;
    const char* end = buffer_.get() + searched_;
    const void* found = std::memchr(from, '\r', static_cast<size_t>(end - from));
    const char* cr = found != nullptr ? static_cast<const char*>(found) : end;
    const size_t before = line.size();
    appendWithoutNuls(lineNumber, from, cr, &line);
    if (line.size() > before) afterLineFeed = line.back() == '\n';
    position_ = static_cast<size_t>(cr - buffer_.get());
    if (cr == end) continue;
    position_ += 1;
    if (afterLineFeed) {
      if (line.size() + 1 > text::kMaxLineLength) raiseLineTooLong(lineNumber, true);
      line.push_back('\r');
      afterLineFeed = false;
      continue;
    }
    // The one byte after a line-ending CR: an LF goes with it, anything else starts the next line.
    if (refill() && buffer_[position_] == '\n') position_ += 1;
    return line;
  }
  return line;
}

bool ReadFile::atEnd() { return !refill(); }

std::string_view ReadFile::heldBytes() {
  if (!refill()) return {};
  searchFurther(blockSize_);
  return {buffer_.get() + position_, searched_ - position_};
}

std::string_view ReadFile::unsearchedBytes() {
  if (!holdBytes()) return {};
  return {buffer_.get() + position_, fill_ - position_};
}

void ReadFile::consume(size_t count) {
  assert(count <= searched_ - position_ && "consumed past the bytes held");
  position_ += count;
}

void ReadFile::consumeChecked(size_t count) {
  assert(count <= fill_ - position_ && "consumed past the block");
  position_ += count;
  searched_ = std::max(searched_, position_);
}

}  // namespace files
