#include "text/channels.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "text/run_error.h"
#include "text/stop_request.h"

namespace text {

namespace {

// Large blocks keep a log of any size to a few thousand system calls, in constant memory.
constexpr size_t kBlockSize = 256 * 1024;
// The longest line readLine delivers: one less than the longest text.
constexpr size_t kMaxLineLength = 32766;
constexpr char kEndOfData = 26;
// The line reader looks for byte 26 a piece at a time, so that a line read across a block end
// leaves the rest of the new block unsearched for the passes that search it themselves.
constexpr size_t kSearchPiece = 4096;
// Blocks start on a page: the kernel copies into a buffer at an odd offset several times slower.
constexpr std::align_val_t kBlockAlignment{4096};

struct AlignedBlockDelete {
  void operator()(char* block) const { ::operator delete[](block, kBlockAlignment); }
};
using AlignedBlock = std::unique_ptr<char[], AlignedBlockDelete>;

enum class Mode { reading, writing };

}  // namespace

struct FileChannel {
  Mode mode = Mode::reading;
  int fd = -1;
  ChannelTable::FileIdentity identity{};
  AlignedBlock buffer;
  size_t fill = 0;      // bytes held in the buffer
  size_t position = 0;  // reading: the next byte to deliver
  // Reading: the bytes before it are known to hold no byte 26 (position <= searched <= fill).
  size_t searched = 0;
  // Reading: set until a read meets the physical end or a byte 26; no block is read after it
  // clears. Once a byte 26 is found the buffer holds nothing from it on.
  bool moreData = true;
  bool truncationPending = false;  // writing: the old content is still in the file

  FileChannel() = default;
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;
  ~FileChannel() {
    if (fd >= 0) close(fd);  // only reached when a table goes away without closing its files
  }
};

ChannelTable::ChannelTable() = default;
ChannelTable::~ChannelTable() = default;

namespace {

using text::raiseError;

// ---- Names ----

bool isDeviceName(std::string_view path) {
  static constexpr std::string_view kDevices[] = {
      "KYBD:", "SCRN:", "CONS:", "COM1:", "COM2:", "LPT1:", "LPT2:", "LPT3:", "PIPE:"};
  if (path.size() < 5) return false;
  const Text prefix = upperCase(path.substr(0, 5));
  return std::find(std::begin(kDevices), std::end(kDevices), prefix) != std::end(kDevices);
}

bool breaksNameRules(std::string_view path) {
  for (const char c : path) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '*' || c == '?' || code < 32 || code == 127) return true;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end - start > NAME_MAX) return true;
    start = end + 1;
  }
  return false;
}

bool sameFile(const ChannelTable::FileIdentity& a, const ChannelTable::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

ChannelTable::FileIdentity identityOf(const struct stat& info) {
  return ChannelTable::FileIdentity{info.st_dev, info.st_ino};
}

// True when the parent directory of `path` can be found; a bare name lives in the current one.
bool parentDirectoryExists(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info {};
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ---- Failures of the host mapped onto error numbers ----

int errorForOpen(int error, Mode mode, const std::string& path) {
  switch (error) {
    case ENAMETOOLONG:
    case ELOOP:
      return 64;
    case ENOTDIR:
      return 76;
    case ENOENT:
      if (mode == Mode::writing) return 76;  // with O_CREAT only a missing directory is left
      return parentDirectoryExists(path) ? 53 : 76;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 75;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return 70;
    case EMFILE:
    case ENFILE:
      return 67;
    case ENOSPC:
    case EDQUOT:
      return mode == Mode::writing ? 67 : 53;
    case ENXIO:
    case ENODEV:
      return 68;
    case EIO:
      return 57;
    default:
      return mode == Mode::writing ? 75 : 53;
  }
}

int errorForWrite(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 61;
    case EIO:
      return 25;
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return 70;
    default:
      return 75;
  }
}

int errorForRead(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EISDIR:
      return 75;
    case EAGAIN:
      return 70;
    default:
      return 57;  // EIO above all
  }
}

// ---- Channels ----

FileChannel* openChannel(ChannelTable* table, int channel) {
  if (channel < 1 || channel > 255) raiseError(kBadFileNameOrNumber);
  FileChannel* open = table->channels[static_cast<size_t>(channel)].get();
  if (open == nullptr) raiseError(kBadFileNameOrNumber);
  return open;
}

// The checks both modes share, in order; returns the path as a C string and what stat saw.
std::string checkOpening(ChannelTable* table, std::string_view path, int channel, struct stat* info,
                         bool* exists) {
  if (path.empty()) raiseError(kBadFileNameOrNumber);
  const bool device = isDeviceName(path);
  const std::string name(path);
  *exists = false;
  if (!device) {
    if (breaksNameRules(path)) raiseError(kBadFileName);
    if (stat(name.c_str(), info) == 0) {
      *exists = true;
    } else if (errno == ENAMETOOLONG || errno == ELOOP) {
      raiseError(kBadFileName);
    }
  }
  if (channel < 1 || channel > 255) raiseError(kBadFileNameOrNumber);
  if (table->channels[static_cast<size_t>(channel)] != nullptr) raiseError(kFileAlreadyOpen);
  if (device) raiseError(kDeviceUnavailable);
  if (*exists && !S_ISREG(info->st_mode) && !S_ISDIR(info->st_mode)) raiseError(kDeviceUnavailable);
  return name;
}

// After the open: the descriptor must name a regular file. Closes it and raises otherwise.
struct stat checkOpened(int fd) {
  struct stat info {};
  int failure = 0;
  if (fstat(fd, &info) != 0) {
    failure = errno == EIO ? 57 : 75;
  } else if (S_ISDIR(info.st_mode)) {
    failure = 75;
  } else if (!S_ISREG(info.st_mode)) {
    failure = 68;
  }
  if (failure != 0) {
    close(fd);
    raiseError(failure);
  }
  return info;
}

void install(ChannelTable* table, int channel, Mode mode, int fd, const struct stat& info) {
  auto open = std::make_unique<FileChannel>();
  open->mode = mode;
  open->fd = fd;
  open->identity = identityOf(info);
  open->buffer = AlignedBlock(new (kBlockAlignment) char[kBlockSize]);
  open->truncationPending = mode == Mode::writing;
  table->channels[static_cast<size_t>(channel)] = std::move(open);
}

// ---- Reading ----

FileChannel* readingChannel(ChannelTable* table, int channel, int wrongModeError) {
  FileChannel* open = openChannel(table, channel);
  if (open->mode != Mode::reading) raiseError(wrongModeError);
  return open;
}

// Reads the next block once every byte held is delivered, without looking for byte 26 in it.
// False when nothing is held and nothing more can be read.
bool holdBytes(FileChannel* open) {
  if (open->position < open->fill) return true;
  if (!open->moreData) return false;
  open->position = 0;
  open->searched = 0;
  open->fill = 0;
  ssize_t count = 0;
  for (;;) {
    text::raiseIfStopRequested();
    count = read(open->fd, open->buffer.get(), kBlockSize);
    if (count >= 0) break;
    if (errno == EINTR) continue;
    raiseError(errorForRead(errno));
  }
  if (count == 0) open->moreData = false;
  open->fill = static_cast<size_t>(count);
  return open->fill > 0;
}

// Looks for byte 26 in up to `piece` more bytes of the block; the one found ends the data.
void searchFurther(FileChannel* open, size_t piece) {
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
}

// Makes at least one byte before the end of the data deliverable, searching the next piece of
// the block and reading the next block as needed. False at the end of the data.
bool refill(FileChannel* open) {
  if (open->position < open->searched) return true;
  if (!holdBytes(open)) return false;
  searchFurther(open, kSearchPiece);
  return open->position < open->searched;
}

// Appends the bytes of [from, to) to the line without its NULs.
void appendWithoutNuls(const char* from, const char* to, Text* line) {
  while (from < to) {
    const void* nul = std::memchr(from, 0, static_cast<size_t>(to - from));
    const char* end = nul != nullptr ? static_cast<const char*>(nul) : to;
    if (line->size() + static_cast<size_t>(end - from) > kMaxLineLength)
      raiseError(kIllegalFunctionCall);
    line->append(from, end);
    from = nul != nullptr ? end + 1 : to;
  }
}

// ---- Writing ----

FileChannel* writingChannel(ChannelTable* table, int channel) {
  FileChannel* open = openChannel(table, channel);
  if (open->mode != Mode::writing) raiseError(kBadFileMode);
  return open;
}

// Writes out the buffer, cutting the old content first. Returns an error number, 0 when done;
// the buffer counts as empty either way.
int flushBlock(FileChannel* open) {
  if (open->truncationPending) {
    open->truncationPending = false;
    if (ftruncate(open->fd, 0) != 0) {
      open->fill = 0;
      return errorForWrite(errno);
    }
  }
  const char* from = open->buffer.get();
  size_t left = open->fill;
  open->fill = 0;
  while (left > 0) {
    const ssize_t count = write(open->fd, from, left);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errorForWrite(errno);
    if (count == 0) return 61;
    // After a short write the rest is tried again, so that the cause (a full disk, a size
    // limit) shows in the errno of the next attempt.
    from += count;
    left -= static_cast<size_t>(count);
  }
  return 0;
}

// Writes out and closes a channel already taken from the table. Returns an error number.
int finish(FileChannel* open) {
  int failure = 0;
  if (open->mode == Mode::writing) failure = flushBlock(open);
  const int fd = open->fd;
  open->fd = -1;
  // A file that was only read loses nothing when its close fails.
  if (close(fd) != 0 && errno != EINTR && open->mode == Mode::writing && failure == 0) {
    failure = errorForWrite(errno);
  }
  return failure;
}

}  // namespace

void openForReading(ChannelTable* table, std::string_view path, int channel) {
  struct stat before {};
  bool exists = false;
  const std::string name = checkOpening(table, path, channel, &before, &exists);
  if (exists && S_ISDIR(before.st_mode)) raiseError(kPathFileAccessError);
  // O_NONBLOCK keeps a FIFO that appeared after the check from blocking the open.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) raiseError(errorForOpen(errno, Mode::reading, name));
  const struct stat info = checkOpened(fd);
  install(table, channel, Mode::reading, fd, info);
}

void openForWriting(ChannelTable* table, std::string_view path, int channel) {
  struct stat before {};
  bool exists = false;
  const std::string name = checkOpening(table, path, channel, &before, &exists);
  const auto inUse = [table](const ChannelTable::FileIdentity& identity) {
    for (const auto& entry : table->protectedFiles) {
      if (sameFile(entry, identity)) return 75;
    }
    for (const auto& other : table->channels) {
      if (other != nullptr && sameFile(other->identity, identity)) return 55;
    }
    return 0;
  };
  if (exists) {
    if (S_ISDIR(before.st_mode)) raiseError(kPathFileAccessError);
    if (const int failure = inUse(identityOf(before)); failure != 0) raiseError(failure);
  }
  // No O_TRUNC: the old content stays until the first block goes out.
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) raiseError(errorForOpen(errno, Mode::writing, name));
  const struct stat info = checkOpened(fd);
  // The name may have been pointed elsewhere since the stat; the descriptor has the last word.
  if (const int failure = inUse(identityOf(info)); failure != 0) {
    close(fd);
    raiseError(failure);
  }
  install(table, channel, Mode::writing, fd, info);
}

Text readLine(ChannelTable* table, int channel) {
  FileChannel* open = readingChannel(table, channel, 62);
  if (!refill(open)) raiseError(kInputPastEnd);
  Text line;
  bool afterLineFeed = false;  // the last byte kept was LF (a CR after it stays in the line)
  while (refill(open)) {
    const char* from = open->buffer.get() + open->position;
    const char* end = open->buffer.get() + open->searched;
    const void* found = std::memchr(from, '\r', static_cast<size_t>(end - from));
    const char* cr = found != nullptr ? static_cast<const char*>(found) : end;
    const size_t before = line.size();
    appendWithoutNuls(from, cr, &line);
    if (line.size() > before) afterLineFeed = line.back() == '\n';
    open->position = static_cast<size_t>(cr - open->buffer.get());
    if (cr == end) continue;
    open->position += 1;
    if (afterLineFeed) {
      if (line.size() + 1 > kMaxLineLength) raiseError(kIllegalFunctionCall);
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
  FileChannel* open = readingChannel(table, channel, 54);
  return refill(open) ? 0 : -1;
}

std::string_view peekBufferedBytes(ChannelTable* table, int channel) {
  FileChannel* open = readingChannel(table, channel, 54);
  if (!refill(open)) return {};
  searchFurther(open, kBlockSize);
  return std::string_view(open->buffer.get() + open->position, open->searched - open->position);
}

std::string_view peekUnsearchedBytes(ChannelTable* table, int channel) {
  FileChannel* open = readingChannel(table, channel, 54);
  if (!holdBytes(open)) return {};
  return std::string_view(open->buffer.get() + open->position, open->fill - open->position);
}

void consumeBytes(ChannelTable* table, int channel, size_t count) {
  FileChannel* open = readingChannel(table, channel, 54);
  if (count > open->searched - open->position) raiseError(kIllegalFunctionCall);
  open->position += count;
}

void consumeCheckedBytes(ChannelTable* table, int channel, size_t count) {
  FileChannel* open = readingChannel(table, channel, 54);
  if (count > open->fill - open->position) raiseError(kIllegalFunctionCall);
  open->position += count;
  open->searched = std::max(open->searched, open->position);
}

void writeText(ChannelTable* table, int channel, std::string_view text) {
  FileChannel* open = writingChannel(table, channel);
  while (!text.empty()) {
    if (open->fill == kBlockSize) {
      if (const int failure = flushBlock(open); failure != 0) raiseError(failure);
    }
    const size_t piece = std::min(text.size(), kBlockSize - open->fill);
    std::memcpy(open->buffer.get() + open->fill, text.data(), piece);
    open->fill += piece;
    text.remove_prefix(piece);
  }
}

void writeLine(ChannelTable* table, int channel, std::string_view text) {
  writeText(table, channel, text);
  writeText(table, channel, "\r\n");
}

void closeChannel(ChannelTable* table, int channel) {
  if (channel < 1 || channel > 255) return;
  std::unique_ptr<FileChannel> open = std::move(table->channels[static_cast<size_t>(channel)]);
  if (open == nullptr) return;
  if (const int failure = finish(open.get()); failure != 0) raiseError(failure);
}

void closeAllChannels(ChannelTable* table) {
  int firstFailure = 0;
  for (auto& slot : table->channels) {
    std::unique_ptr<FileChannel> open = std::move(slot);
    if (open == nullptr) continue;
    const int failure = finish(open.get());
    if (firstFailure == 0) firstFailure = failure;
  }
  if (firstFailure != 0) raiseError(firstFailure);
}

void protectFile(ChannelTable* table, std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return;
  const std::string name(path);
  struct stat info {};
  if (stat(name.c_str(), &info) == 0) table->protectedFiles.push_back(identityOf(info));
}

}  // namespace text
