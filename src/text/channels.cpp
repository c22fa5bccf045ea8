#include "text/channels.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "text/file_channel.h"
#include "text/file_names.h"
#include "text/host_errors.h"
#include "text/replacement.h"
#include "text/run_error.h"
#include "text/write_target.h"

namespace text {

FileChannel::~FileChannel() {
  // Only reached when a table goes away without closing its files: nothing is put in place.
  if (fd < 0) return;
  if (replacement != nullptr) discardReplacement(fd, replacement.get());
  close(fd);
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

namespace {

// The checks both modes share, in order; returns the path as a C string and what stat saw.
std::string checkOpening(ChannelTable* table, std::string_view path, int channel, struct stat* info,
                         bool* exists) {
  table->lastOpenedPath = path;
  if (path.empty()) raiseError(kBadFileNameOrNumber);
  const bool device = isDeviceName(path);
  const std::string name(path);
  *exists = false;
  if (!device) {
    if (breaksNameRules(path)) raiseError(kBadFileName);
    if (stat(name.c_str(), info) == 0) {
      *exists = true;
    } else if (errno == ENAMETOOLONG || errno == ELOOP) {
      raiseError(kBadFileName, errno);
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
  int hostError = 0;
  if (fstat(fd, &info) != 0) {
    hostError = errno;
    failure = hostError == EIO ? kDiskFailure : kPathFileAccessError;
  } else if (S_ISDIR(info.st_mode)) {
    failure = kPathFileAccessError;
  } else if (!S_ISREG(info.st_mode)) {
    failure = kDeviceUnavailable;
  }
  if (failure != 0) {
    close(fd);
    raiseError(failure, hostError);
  }
  return info;
}

void install(ChannelTable* table, int channel, FileMode mode, int fd,
             const ChannelTable::FileIdentity& identity,
             std::unique_ptr<Replacement> replacement = nullptr, size_t blockSize = kBlockSize) {
  auto open = std::make_unique<FileChannel>();
  open->mode = mode;
  open->fd = fd;
  open->identity = identity;
  open->blockSize = blockSize;
  open->buffer = AlignedBlock(new (kBlockAlignment) char[blockSize]);
  open->truncationPending = mode == FileMode::writing && replacement == nullptr;
  open->replacement = std::move(replacement);
  table->channels[static_cast<size_t>(channel)] = std::move(open);
}

// Writes out, puts in place and closes a channel already taken from the table.
ChannelFailure finish(FileChannel* open) {
  ChannelFailure failure = open->failedWrite;
  if (open->mode == FileMode::writing && failure.number == 0) failure = flushBlock(open);
  if (open->replacement != nullptr) {
    if (failure.number == 0) {
      failure = commitReplacement(open->fd, open->replacement.get());
    } else {
      discardReplacement(open->fd, open->replacement.get());
    }
  } else if (open->mode == FileMode::writing && failure.number == 0) {
    if (const int failed = syncToDisk(open->fd); failed != 0) failure = writeFailure(failed);
  }
  const int fd = open->fd;
  open->fd = -1;
  // A file that was only read loses nothing when its close fails.
  if (close(fd) != 0 && errno != EINTR && open->mode == FileMode::writing && failure.number == 0) {
    failure = writeFailure(errno);
  }
  return failure;
}

// Closes a channel already taken from the table, keeping the old content of what it wrote.
void abandon(FileChannel* open) {
  if (open->replacement != nullptr) {
    discardReplacement(open->fd, open->replacement.get());
  } else if (open->mode == FileMode::writing && !open->truncationPending) {
    // The old content is gone already: the lines still buffered make the file end in a whole
    // line. A failure here changes nothing for a run that is ending anyway.
    flushBlock(open);
  }
  close(open->fd);
  open->fd = -1;
}

// Opens the existing file of `target` for writing, to see that it may be written: a file that
// may not be is refused as it always was, since a new file beside it would get around its
// permissions. No O_TRUNC: the old content stays. Fills `info` with what the descriptor sees.
Descriptor openExisting(const WriteTarget& target, struct stat* info) {
  if (S_ISDIR(target.info.st_mode)) raiseError(kPathFileAccessError);
  if (!S_ISREG(target.info.st_mode)) raiseError(kDeviceUnavailable);
  const int fd = openat(target.folder.get(), target.name.c_str(),
                        O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int failure = errno;
    raiseError(errorForOpen(failure, FileMode::writing, /*parentFound=*/true), failure);
  }
  *info = checkOpened(fd);
  return Descriptor(fd);
}

// Whether another channel is writing a new file under `name` in the folder `folder`.
bool replacingElsewhere(const ChannelTable& table, const struct stat& folder,
                        const std::string& name) {
  for (const auto& other : table.channels) {
    if (other == nullptr || other->replacement == nullptr) continue;
    const WriteTarget& target = other->replacement->target;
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
  if (exists && S_ISDIR(before.st_mode)) raiseError(kPathFileAccessError);
  // O_NONBLOCK keeps a FIFO that appeared after the check from blocking the open.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int failure = errno;
    raiseError(
        errorForOpen(failure, FileMode::reading, failure != ENOENT || parentDirectoryExists(name)),
        failure);
  }
  const struct stat info = checkOpened(fd);
  install(table, channel, FileMode::reading, fd, identityOf(info));
}

void openRangeForReading(ChannelTable* source, int sourceChannel, ChannelTable* table, int channel,
                         int64_t from, int64_t to) {
  const FileChannel* file = openChannel(source, sourceChannel);
  if (file->mode != FileMode::reading || from < 0 || to < from) raiseError(kBadFileMode);
  const int fd = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) raiseError(errorForOpen(errno, FileMode::reading, true), errno);
  // A short range needs no whole block: a few pages, a few bytes more than the range.
  // In 64 bits: a range may be longer than a size_t holds on some processors.
  const auto blockSize = static_cast<size_t>(
      std::min(static_cast<int64_t>(kBlockSize), ((to - from) / 4096 + 1) * 4096));
  install(table, channel, FileMode::reading, fd, file->identity, nullptr, blockSize);
  FileChannel* range = table->channels[static_cast<size_t>(channel)].get();
  range->ranged = true;
  range->rangeNext = from;
  range->rangeEnd = to;
}

void openForWriting(ChannelTable* table, std::string_view path, int channel) {
  struct stat before {};
  bool exists = false;
  const std::string name = checkOpening(table, path, channel, &before, &exists);
  const auto inUse = [table](const ChannelTable::FileIdentity& identity) {
    for (const auto& entry : table->protectedFiles) {
      if (sameFile(entry, identity)) return kPathFileAccessError;
    }
    for (const auto& other : table->channels) {
      if (other != nullptr && sameFile(other->identity, identity)) return kFileAlreadyOpen;
    }
    return 0;
  };
  if (exists) {
    if (S_ISDIR(before.st_mode)) raiseError(kPathFileAccessError);
    if (const int failure = inUse(identityOf(before)); failure != 0) raiseError(failure);
  }
  WriteTarget target = findWriteTarget(name);
  // The name may have been pointed elsewhere since the stat; what the descriptors see has the
  // last word.
  struct stat info {};
  Descriptor existing;
  if (target.exists) {
    existing = openExisting(target, &info);
    if (const int failure = inUse(identityOf(info)); failure != 0) raiseError(failure);
  } else if (replacingElsewhere(*table, target.folderInfo, target.name)) {
    raiseError(kFileAlreadyOpen);
  }
  if (canReplace(target)) {
    auto replacement = std::make_unique<Replacement>();
    replacement->target = std::move(target);
    const int fd = makeNewFile(replacement.get());
    if (fd >= 0) {
      const ChannelTable::FileIdentity identity =
          identityOf(existing.valid() ? info : replacement->newInfo);
      install(table, channel, FileMode::writing, fd, identity, std::move(replacement));
      return;
    }
    const int refused = errno;
    // Only a file that may be written but whose folder refuses new files is written in place.
    if (!existing.valid() || (refused != EACCES && refused != EPERM)) {
      raiseError(errorForOpen(refused, FileMode::writing, /*parentFound=*/true), refused);
    }
  }
  install(table, channel, FileMode::writing, existing.release(), identityOf(info));
}

void lockExclusively(ChannelTable* table, int channel) {
  const FileChannel* open = openChannel(table, channel);
  // A descriptor of its own on the same open file, so that the lock outlives the channel.
  Descriptor lock(fcntl(open->fd, F_DUPFD_CLOEXEC, 0));
  if (!lock.valid()) raiseError(kTooManyFiles, errno);
  if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    RunError held;
    held.number = kPermissionDenied;
    held.hostError = errno;
    held.reason = "another run holds its lock";
    raiseError(std::move(held));
  }
  table->heldLocks.push_back(std::move(lock));
}

void closeChannel(ChannelTable* table, int channel) {
  if (channel < 1 || channel > 255) return;
  std::unique_ptr<FileChannel> open = std::move(table->channels[static_cast<size_t>(channel)]);
  if (open == nullptr) return;
  if (const ChannelFailure failure = finish(open.get()); failure.number != 0) {
    raiseError(failure);
  }
}

void closeAllChannels(ChannelTable* table) {
  ChannelFailure firstFailure;
  for (auto& slot : table->channels) {
    std::unique_ptr<FileChannel> open = std::move(slot);
    if (open == nullptr) continue;
    const ChannelFailure failure = finish(open.get());
    if (firstFailure.number == 0) firstFailure = failure;
  }
  if (firstFailure.number != 0) raiseError(firstFailure);
}

void abandonAllChannels(ChannelTable* table) {
  for (auto& slot : table->channels) {
    std::unique_ptr<FileChannel> open = std::move(slot);
    if (open != nullptr) abandon(open.get());
  }
}

void protectFile(ChannelTable* table, std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return;
  const std::string name(path);
  struct stat info {};
  if (stat(name.c_str(), &info) == 0) table->protectedFiles.push_back(identityOf(info));
}

}  // namespace text
