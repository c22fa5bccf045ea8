#include "text/channels.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "text/file_channel.h"
#include "text/file_names.h"
#include "text/host_errors.h"
#include "text/replacement.h"
#include "text/run_error.h"
#include "text/write_target.h"

namespace text {

FileChannel::~FileChannel() {
  if (fd >= 0) close(fd);
}

WritingChannel::~WritingChannel() {
  if (fd >= 0 && replacement != nullptr) discardReplacement(fd, replacement.get());
}

ChannelTable::ChannelTable() = default;
ChannelTable::~ChannelTable() = default;

namespace {

bool sameFile(const ChannelTable::FileIdentity& a, const ChannelTable::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

ChannelTable::FileIdentity identityOf(const struct stat& info) {
  return ChannelTable::FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace

FileChannel* openChannel(ChannelTable* table, int channel) {
  if (channel < 1 || channel > 255) raiseError(kBadFileNameOrNumber);
  FileChannel* open = table->channels[static_cast<size_t>(channel)].get();
  if (open == nullptr) raiseError(kBadFileNameOrNumber);
  return open;
}

const std::string& channelPath(ChannelTable* table, int channel) {
  return openChannel(table, channel)->path;
}

namespace {

// What a path names instead of a regular file or a folder.
std::string kindWords(mode_t mode) {
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode)) return "is a character device";
  if (S_ISBLK(mode)) return "is a block device";
  return "not a regular file";
}

[[noreturn]] void raiseNotAFile(std::string_view path, mode_t mode) {
  raiseError(kDeviceUnavailable, {.path = path, .reason = kindWords(mode)});
}

[[noreturn]] void raiseFolder(std::string_view path) {
  raiseError(kPathFileAccessError, {.hostError = EISDIR, .path = path});
}

[[noreturn]] void raiseOpenFailure(int hostError, FileMode mode, bool parentFound,
                                   std::string_view path) {
  raiseError(errorForOpen(hostError, mode, parentFound), {.hostError = hostError, .path = path});
}

// The checks both modes share, in order; returns the path as a C string and what stat saw.
std::string checkOpening(ChannelTable* table, std::string_view path, int channel, struct stat* info,
                         bool* exists) {
  if (path.empty()) {
    raiseError(
        kBadFileNameOrNumber,
        {.path = table->emptyPathFile, .line = table->emptyPathLine, .reason = "empty path"});
  }
  const bool device = isDeviceName(path);
  const std::string name(path);
  *exists = false;
  if (!device) {
    if (holdsRefusedCharacter(path)) {
      raiseError(
          kBadFileName,
          {.path = path, .reason = "a file name may not hold \"*\", \"?\" or a control character"});
    }
    if (breaksNameRules(path)) raiseError(kBadFileName, {.hostError = ENAMETOOLONG, .path = path});
    if (stat(name.c_str(), info) == 0) {
      *exists = true;
    } else if (errno == ENAMETOOLONG || errno == ELOOP) {
      raiseError(kBadFileName, {.hostError = errno, .path = path});
    }
  }
  if (channel < 1 || channel > 255) raiseError(kBadFileNameOrNumber, {.path = path});
  if (table->channels[static_cast<size_t>(channel)] != nullptr) {
    raiseError(kFileAlreadyOpen, {.path = path});
  }
  if (device) raiseError(kDeviceUnavailable, {.path = path, .reason = "names a device"});
  if (*exists && !S_ISREG(info->st_mode) && !S_ISDIR(info->st_mode)) {
    raiseNotAFile(path, info->st_mode);
  }
  return name;
}

// After the open: the descriptor must name a regular file. Closes it and raises otherwise.
struct stat checkOpened(Descriptor fd, std::string_view path) {
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) {
    const int hostError = errno;
    raiseError(hostError == EIO ? kDiskFailure : kPathFileAccessError,
               {.hostError = hostError, .path = path});
  }
  if (S_ISDIR(info.st_mode)) raiseFolder(path);
  if (!S_ISREG(info.st_mode)) raiseNotAFile(path, info.st_mode);
  fd.release();
  return info;
}

// Gives the channel, open on `fd` under `path`, its buffer and puts it in the table.
template <typename Channel>
Channel* install(ChannelTable* table, int channel, std::unique_ptr<Channel> open, int fd,
                 std::string_view path, const ChannelTable::FileIdentity& identity,
                 size_t blockSize = kBlockSize) {
  open->path = path;
  open->fd = fd;
  open->identity = identity;
  open->blockSize = blockSize;
  open->buffer = AlignedBlock(new (kBlockAlignment) char[blockSize]);
  Channel* installed = open.get();
  table->channels[static_cast<size_t>(channel)] = std::move(open);
  return installed;
}

void installForWriting(ChannelTable* table, int channel, int fd, std::string_view path,
                       const ChannelTable::FileIdentity& identity,
                       std::unique_ptr<Replacement> replacement) {
  auto open = std::make_unique<WritingChannel>();
  open->truncationPending = replacement == nullptr;
  open->replacement = std::move(replacement);
  install(table, channel, std::move(open), fd, path, identity);
}

// Writes out, puts in place and closes a channel already taken from the table. On a failure
// the channel's owner drops what it wrote: nothing is put in place.
void finish(FileChannel* open) {
  if (open->mode == FileMode::writing) {
    auto* writing = static_cast<WritingChannel*>(open);
    if (writing->failedWrite) raiseError(*writing->failedWrite);
    flushBlock(writing);
    if (writing->replacement != nullptr) {
      commitReplacement(writing->fd, writing->replacement.get());
    } else {
      syncToDisk(writing->fd, writing->path);
    }
  }
  const int fd = std::exchange(open->fd, -1);
  // A file that was only read loses nothing when its close fails.
  if (close(fd) != 0 && errno != EINTR && open->mode == FileMode::writing) {
    raiseWriteFailure(errno, open->path);
  }
}

// Closes a channel already taken from the table, keeping the old content of what it wrote.
void abandon(FileChannel* open) {
  if (open->mode == FileMode::writing) {
    auto* writing = static_cast<WritingChannel*>(open);
    if (writing->replacement != nullptr) {
      discardReplacement(writing->fd, writing->replacement.get());
      writing->replacement = nullptr;
    } else if (!writing->truncationPending) {
      // The old content is gone already: the lines still buffered make the file end in a
      // whole line. A failure here changes nothing for a run that is ending anyway.
      try {
        flushBlock(writing);
      } catch (const RunError&) {
      }
    }
  }
  close(std::exchange(open->fd, -1));
}

// Opens the existing file of `target` for writing, to see that it may be written: a file that
// may not be is refused as it always was, since a new file beside it would get around its
// permissions. No O_TRUNC: the old content stays. Fills `info` with what the descriptor sees.
Descriptor openExisting(const WriteTarget& target, struct stat* info) {
  if (S_ISDIR(target.info.st_mode)) raiseFolder(target.path);
  if (!S_ISREG(target.info.st_mode)) raiseNotAFile(target.path, target.info.st_mode);
  const int fd = openat(target.folder.get(), target.name.c_str(),
                        O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) raiseOpenFailure(errno, FileMode::writing, /*parentFound=*/true, target.path);
  *info = checkOpened(Descriptor(fd), target.path);
  return Descriptor(fd);
}

// Raises 75 for a protected file, 55 for one open on another channel.
void refuseFileInUse(const ChannelTable& table, std::string_view path,
                     const ChannelTable::FileIdentity& identity) {
  for (const auto& entry : table.protectedFiles) {
    if (sameFile(entry.identity, identity)) {
      raiseError(kPathFileAccessError, {.path = path, .reason = entry.refusal});
    }
  }
  for (const auto& other : table.channels) {
    if (other != nullptr && sameFile(other->identity, identity)) {
      raiseError(kFileAlreadyOpen, {.path = path});
    }
  }
}

// Whether another channel is writing a new file under `name` in the folder `folder`.
bool replacingElsewhere(const ChannelTable& table, const struct stat& folder,
                        const std::string& name) {
  for (const auto& other : table.channels) {
    if (other == nullptr || other->mode != FileMode::writing) continue;
    const auto& writing = static_cast<const WritingChannel&>(*other);
    if (writing.replacement == nullptr) continue;
    const WriteTarget& target = writing.replacement->target;
    if (target.folderInfo.st_dev == folder.st_dev && target.folderInfo.st_ino == folder.st_ino &&
        target.name == name) {
      return true;
    }
  }
  return false;
}

}  // namespace

void openForReading(ChannelTable* table, std::string_view path, int channel) {
  struct stat before {};
  bool exists = false;
  const std::string name = checkOpening(table, path, channel, &before, &exists);
  if (exists && S_ISDIR(before.st_mode)) raiseFolder(path);
  // O_NONBLOCK keeps a FIFO that appeared after the check from blocking the open.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int failure = errno;
    raiseOpenFailure(failure, FileMode::reading, failure != ENOENT || parentDirectoryExists(name),
                     path);
  }
  const struct stat info = checkOpened(Descriptor(fd), path);
  install(table, channel, std::make_unique<ReadingChannel>(), fd, path, identityOf(info));
}

void openRangeForReading(ChannelTable* source, int sourceChannel, ChannelTable* table, int channel,
                         int64_t from, int64_t to) {
  const FileChannel* file = readingChannel(source, sourceChannel, kBadFileMode);
  if (from < 0 || to < from) raiseError(kBadFileMode, {.path = file->path});
  const int fd = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) raiseOpenFailure(errno, FileMode::reading, /*parentFound=*/true, file->path);
  // A short range needs no whole block: a few pages, a few bytes more than the range.
  // In 64 bits: a range may be longer than a size_t holds on some processors.
  const auto blockSize = static_cast<size_t>(
      std::min(static_cast<int64_t>(kBlockSize), ((to - from) / 4096 + 1) * 4096));
  ReadingChannel* range = install(table, channel, std::make_unique<ReadingChannel>(), fd,
                                  file->path, file->identity, blockSize);
  range->ranged = true;
  range->rangeNext = from;
  range->rangeEnd = to;
}

void openForWriting(ChannelTable* table, std::string_view path, int channel) {
  struct stat before {};
  bool exists = false;
  const std::string name = checkOpening(table, path, channel, &before, &exists);
  const auto refuseInUse = [table, path](const ChannelTable::FileIdentity& identity) {
    refuseFileInUse(*table, path, identity);
  };
  if (exists) {
    if (S_ISDIR(before.st_mode)) raiseFolder(path);
    refuseInUse(identityOf(before));
  }
  WriteTarget target = findWriteTarget(name);
  // The name may have been pointed elsewhere since the stat; what the descriptors see has the
  // last word.
  struct stat info {};
  Descriptor existing;
  if (target.exists) {
    existing = openExisting(target, &info);
    refuseInUse(identityOf(info));
  } else if (replacingElsewhere(*table, target.folderInfo, target.name)) {
    raiseError(kFileAlreadyOpen, {.path = path});
  }
  if (canReplace(target)) {
    auto replacement = std::make_unique<Replacement>();
    replacement->target = std::move(target);
    // Only a file that may be written but whose folder refuses new files is written in place.
    if (const std::optional<int> fd = makeNewFile(replacement.get(), existing.valid())) {
      const ChannelTable::FileIdentity identity =
          identityOf(existing.valid() ? info : replacement->newInfo);
      installForWriting(table, channel, *fd, path, identity, std::move(replacement));
      return;
    }
  }
  installForWriting(table, channel, existing.release(), path, identityOf(info), nullptr);
}

void checkForWriting(ChannelTable* table, std::string_view path, int channel) {
  struct stat before {};
  bool exists = false;
  const std::string name = checkOpening(table, path, channel, &before, &exists);
  if (exists) {
    if (S_ISDIR(before.st_mode)) raiseFolder(path);
    refuseFileInUse(*table, path, identityOf(before));
  }
  const WriteTarget target = findWriteTarget(name);
  if (target.exists) {
    if (S_ISDIR(target.info.st_mode)) raiseFolder(path);
    if (!S_ISREG(target.info.st_mode)) raiseNotAFile(path, target.info.st_mode);
    refuseFileInUse(*table, path, identityOf(target.info));
    // What the open of the existing file would meet; the file is not opened.
    if (faccessat(target.folder.get(), target.name.c_str(), W_OK, AT_EACCESS) != 0) {
      raiseOpenFailure(errno, FileMode::writing, /*parentFound=*/true, path);
    }
  } else if (faccessat(target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    // The folder refuses the new file, and there is no old one to write in place.
    raiseOpenFailure(errno, FileMode::writing, /*parentFound=*/true, path);
  }
}

void lockExclusively(ChannelTable* table, int channel) {
  const FileChannel* open = openChannel(table, channel);
  // A descriptor of its own on the same open file, so that the lock outlives the channel.
  Descriptor lock(fcntl(open->fd, F_DUPFD_CLOEXEC, 0));
  if (!lock.valid()) raiseError(kTooManyFiles, {.hostError = errno, .path = open->path});
  if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    raiseError(kPermissionDenied,
               {.hostError = errno, .path = open->path, .reason = "another run holds its lock"});
  }
  table->heldLocks.push_back(std::move(lock));
}

void closeChannel(ChannelTable* table, int channel) {
  if (channel < 1 || channel > 255) return;
  std::unique_ptr<FileChannel> open = std::move(table->channels[static_cast<size_t>(channel)]);
  if (open == nullptr) return;
  finish(open.get());
}

void closeAllChannels(ChannelTable* table) {
  std::optional<RunError> firstFailure;
  for (auto& slot : table->channels) {
    std::unique_ptr<FileChannel> open = std::move(slot);
    if (open == nullptr) continue;
    // Every channel is closed; the first failure is raised once all are.
    try {
      finish(open.get());
    } catch (const RunError& failure) {
      if (!firstFailure) firstFailure = failure;
    }
  }
  if (firstFailure) raiseError(std::move(*firstFailure));
}

void abandonAllChannels(ChannelTable* table) {
  for (auto& slot : table->channels) {
    std::unique_ptr<FileChannel> open = std::move(slot);
    if (open != nullptr) abandon(open.get());
  }
}

void protectFile(ChannelTable* table, std::string_view path, std::string_view refusal) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return;
  const std::string name(path);
  struct stat info {};
  if (stat(name.c_str(), &info) == 0) {
    table->protectedFiles.push_back({identityOf(info), std::string(refusal)});
  }
}

}  // namespace text
