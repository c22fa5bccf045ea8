#include "text/channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "text/file_channel.h"
#include "text/file_names.h"
#include "text/host_errors.h"
#include "text/run_error.h"

namespace text {

FileChannel::~FileChannel() {
  if (fd >= 0) close(fd);  // only reached when a table goes away without closing its files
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

void install(ChannelTable* table, int channel, FileMode mode, int fd, const struct stat& info) {
  auto open = std::make_unique<FileChannel>();
  open->mode = mode;
  open->fd = fd;
  open->identity = identityOf(info);
  open->buffer = AlignedBlock(new (kBlockAlignment) char[kBlockSize]);
  open->truncationPending = mode == FileMode::writing;
  table->channels[static_cast<size_t>(channel)] = std::move(open);
}

// Writes out and closes a channel already taken from the table.
ChannelFailure finish(FileChannel* open) {
  ChannelFailure failure;
  if (open->mode == FileMode::writing) failure = flushBlock(open);
  const int fd = open->fd;
  open->fd = -1;
  // A file that was only read loses nothing when its close fails.
  if (close(fd) != 0 && errno != EINTR && open->mode == FileMode::writing && failure.number == 0) {
    failure = writeFailure(errno);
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
  if (fd < 0) {
    const int failure = errno;
    raiseError(
        errorForOpen(failure, FileMode::reading, failure != ENOENT || parentDirectoryExists(name)),
        failure);
  }
  const struct stat info = checkOpened(fd);
  install(table, channel, FileMode::reading, fd, info);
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
  // No O_TRUNC: the old content stays until the first block goes out.
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int failure = errno;
    raiseError(errorForOpen(failure, FileMode::writing, /*parentFound=*/true), failure);
  }
  const struct stat info = checkOpened(fd);
  // The name may have been pointed elsewhere since the stat; the descriptor has the last word.
  if (const int failure = inUse(identityOf(info)); failure != 0) {
    close(fd);
    raiseError(failure);
  }
  install(table, channel, FileMode::writing, fd, info);
}

void closeChannel(ChannelTable* table, int channel) {
  if (channel < 1 || channel > 255) return;
  std::unique_ptr<FileChannel> open = std::move(table->channels[static_cast<size_t>(channel)]);
  if (open == nullptr) return;
  if (const ChannelFailure failure = finish(open.get()); failure.number != 0) {
    raiseError(failure.number, failure.hostError);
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
  if (firstFailure.number != 0) raiseError(firstFailure.number, firstFailure.hostError);
}

void protectFile(ChannelTable* table, std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return;
  const std::string name(path);
  struct stat info {};
  if (stat(name.c_str(), &info) == 0) table->protectedFiles.push_back(identityOf(info));
}

}  // namespace text
