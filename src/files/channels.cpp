#include "files/channels.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "files/file_channel.h"
#include "files/file_names.h"
#include "files/host_errors.h"
#include "files/replacement.h"
#include "files/write_target.h"
#include "text/run_error.h"

namespace files {

FileChannel::~FileChannel() {
  if (fd >= 0) close(fd);
}

WritingChannel::~WritingChannel() {
  if (fd >= 0 && replacement != nullptr) discardReplacement(fd, replacement.get());
}

ChannelTable::ChannelTable() = default;
ChannelTable::~ChannelTable() = default;

FileChannel* openChannel(ChannelTable* table, int channel) {
  if (channel < 1 || channel > 255) text::raiseError(text::kBadFileNameOrNumber);
  FileChannel* open = table->channels[static_cast<size_t>(channel)].get();
  if (open == nullptr) text::raiseError(text::kBadFileNameOrNumber);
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
  text::raiseError(text::kDeviceUnavailable, {.path = path, .reason = kindWords(mode)});
}

[[noreturn]] void raiseFolder(std::string_view path) {
  text::raiseError(text::kPathFileAccessError, {.hostError = EISDIR, .path = path});
}

[[noreturn]] void raiseOpenFailure(int hostError, FileMode mode, bool parentFound,
                                   std::string_view path) {
  text::raiseError(errorForOpen(hostError, mode, parentFound),
                   {.hostError = hostError, .path = path});
}

// For checkOpening: a path checked for writing, with no channel to open it on.
constexpr int kNoChannel = -1;

// The checks both modes share, in order; returns the path as a C string and what stat saw. An
// empty path names `emptyPath`; `checkChannel` checks the channel to open the file on, after the
// rules of the name.
std::string checkOpening(std::string_view path, const PathOrigin& emptyPath,
                         const std::function<void()>& checkChannel, struct stat* info,
                         bool* exists) {
  if (path.empty()) {
    text::raiseError(text::kBadFileNameOrNumber,
                     {.path = emptyPath.file, .line = emptyPath.line, .reason = "empty path"});
  }
  const bool device = isDeviceName(path);
  const std::string name(path);
  *exists = false;
  if (!device) {
    if (holdsRefusedCharacter(path)) {
      text::raiseError(
          text::kBadFileName,
          {.path = path, .reason = "a file name may not hold \"*\", \"?\" or a control character"});
    }
    if (breaksNameRules(path))
      text::raiseError(text::kBadFileName, {.hostError = ENAMETOOLONG, .path = path});
    if (stat(name.c_str(), info) == 0) {
      *exists = true;
    } else if (errno == ENAMETOOLONG || errno == ELOOP) {
      text::raiseError(text::kBadFileName, {.hostError = errno, .path = path});
    }
  }
  checkChannel();
  if (device)
    text::raiseError(text::kDeviceUnavailable, {.path = path, .reason = "names a device"});
  if (*exists && !S_ISREG(info->st_mode) && !S_ISDIR(info->st_mode)) {
    raiseNotAFile(path, info->st_mode);
  }
  return name;
}

// The same for an open on `channel` of `table` (none for a path checked for writing), an empty
// path named by where the table's paths came from.
std::string checkOpening(const ChannelTable& table, std::string_view path, int channel,
                         struct stat* info, bool* exists) {
  return checkOpening(
      path, {.file = table.emptyPathFile, .line = table.emptyPathLine},
      [&] {
        if (channel == kNoChannel) return;
        if (channel < 1 || channel > 255) {
          text::raiseError(text::kBadFileNameOrNumber, {.path = path});
        }
        if (table.channels[static_cast<size_t>(channel)] != nullptr) {
          text::raiseError(text::kFileAlreadyOpen, {.path = path});
        }
      },
      info, exists);
}

// After the open: the descriptor must name a regular file. Closes it and raises otherwise.
struct stat checkOpened(Descriptor fd, std::string_view path) {
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) {
    const int hostError = errno;
    text::raiseError(hostError == EIO ? text::kDiskFailure : text::kPathFileAccessError,
                     {.hostError = hostError, .path = path});
  }
  if (S_ISDIR(info.st_mode)) raiseFolder(path);
  if (!S_ISREG(info.st_mode)) raiseNotAFile(path, info.st_mode);
  fd.release();
  return info;
}

// Gives the channel, open on `fd` under `path`, its buffer and puts it in the table.
void installForWriting(ChannelTable* table, int channel, int fd, std::string_view path,
                       const FileIdentity& identity, std::unique_ptr<Replacement> replacement) {
  auto open = std::make_unique<WritingChannel>();
  open->replacement = std::move(replacement);
  open->path = path;
  open->fd = fd;
  open->identity = identity;
  open->buffer = AlignedBlock(new (kBlockAlignment) char[kBlockSize]);
  table->channels[static_cast<size_t>(channel)] = std::move(open);
}

// The open of a file for reading once its checks are made.
ReadFile openChecked(std::string_view path, const std::string& name, const struct stat& before,
                     bool exists) {
  if (exists && S_ISDIR(before.st_mode)) raiseFolder(path);
  // O_NONBLOCK keeps a FIFO that appeared after the check from blocking the open.
  Descriptor fd(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    const int failure = errno;
    raiseOpenFailure(failure, FileMode::reading, failure != ENOENT || parentDirectoryExists(name),
                     path);
  }
  const int descriptor = fd.get();
  const struct stat info = checkOpened(std::move(fd), path);
  return ReadFile(Descriptor(descriptor), path, identityOf(info), blockFor(info.st_size));
}

// The offset just past the last CR LF in the first `written` bytes of `content`: where a file
// written in place ends in a whole line.
size_t lastLineEnd(const std::string& content, size_t written) {
  if (written < 2) return 0;
  const size_t lineEnd = content.rfind("\r\n", written - 2);
  return lineEnd == std::string::npos ? 0 : lineEnd + 2;
}

// Writes the whole content of a file written in place over the old one. The room is reserved
// first, so that a full disk or a size limit leaves the old file as it was; a failure after the
// first byte went out cuts the file back to its last whole line and says so.
void writeInPlace(WritingChannel* open) {
  const std::string& content = open->content;
  const std::string_view path = open->path;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      content.size() > limit.rlim_cur) {
    raiseWriteFailure(EFBIG, path);
  }
  if (!content.empty()) {
    int reserved = 0;
    do {
      reserved = fallocate(open->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content.size()));
    } while (reserved != 0 && errno == EINTR);
    // A file system that cannot reserve room is written all the same.
    if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) raiseWriteFailure(errno, path);
  }
  size_t written = 0;
  int failed = 0;
  while (written < content.size()) {
    const ssize_t count = pwrite(open->fd, content.data() + written, content.size() - written,
                                 static_cast<off_t>(written));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      failed = count < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<size_t>(count);
  }
  if (failed == 0 && ftruncate(open->fd, static_cast<off_t>(content.size())) != 0) failed = errno;
  if (failed != 0) {
    // Nothing written leaves the old file whole; anything else, the new lines that went out.
    if (written == 0) raiseWriteFailure(failed, path);
    // A failure here too leaves nothing better to do.
    (void)ftruncate(open->fd, static_cast<off_t>(lastLineEnd(content, written)));
    text::raiseError(
        errorForWrite(failed),
        {.hostError = failed, .path = path, .reason = "written in place and is incomplete"});
  }
  syncToDisk(open->fd, path);
}

// Puts the files, each written out in full (and a new file synced), in place one right after
// the other: the new files renamed over the old ones in their order, then the files written in
// place, then the folders synced. A failed rename or write in place raises at once, a file not
// yet put in place dropped with the list, the old one as it was; a failed folder sync raises
// once the other folders are synced.
void putFilesInPlace(std::vector<std::unique_ptr<FileChannel>> files) {
  const auto writingOf = [](const std::unique_ptr<FileChannel>& file) {
    return static_cast<WritingChannel*>(file.get());
  };
  for (const auto& file : files) {
    WritingChannel* writing = writingOf(file);
    if (writing->replacement != nullptr) putInPlace(writing->fd, writing->replacement.get());
  }
  for (const auto& file : files) {
    WritingChannel* writing = writingOf(file);
    if (writing->replacement == nullptr) writeInPlace(writing);
  }
  std::optional<text::RunError> firstFailure;
  for (const auto& file : files) {
    WritingChannel* writing = writingOf(file);
    if (writing->replacement != nullptr) {
      try {
        syncFolderOf(*writing->replacement);
      } catch (const text::RunError& failure) {
        if (!firstFailure) firstFailure = failure;
      }
    }
    // Synced and in place, the file loses nothing when its close fails.
    writing->replacement = nullptr;
    close(std::exchange(writing->fd, -1));
  }
  if (firstFailure) text::raiseError(std::move(*firstFailure));
}

// Writes out a writing channel already taken from the table and syncs its new file, ready to be
// put in place. On a failure the channel's owner drops what it wrote.
void writeOut(WritingChannel* writing) {
  if (writing->failedWrite) text::raiseError(*writing->failedWrite);
  flushBlock(writing);
  if (writing->replacement != nullptr) syncNewFile(writing->fd, writing->replacement.get());
}

// Writes out, puts in place and closes a channel already taken from the table. On a failure
// the channel's owner drops what it wrote: nothing is put in place.
void finish(std::unique_ptr<FileChannel> open) {
  if (open->mode == FileMode::writing) {
    writeOut(static_cast<WritingChannel*>(open.get()));
    std::vector<std::unique_ptr<FileChannel>> files;
    files.push_back(std::move(open));
    putFilesInPlace(std::move(files));
    return;
  }
  // A file that was only read loses nothing when its close fails.
  close(std::exchange(open->fd, -1));
}

// Closes a channel already taken from the table, keeping the old content of what it wrote: a
// new file goes, and a file to be written in place was not touched yet.
void abandon(FileChannel* open) {
  if (open->mode == FileMode::writing) {
    auto* writing = static_cast<WritingChannel*>(open);
    if (writing->replacement != nullptr) {
      discardReplacement(writing->fd, writing->replacement.get());
      writing->replacement = nullptr;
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

bool sameTarget(const WriteTarget& a, const struct stat& folder, const std::string& name) {
  return a.folderInfo.st_dev == folder.st_dev && a.folderInfo.st_ino == folder.st_ino &&
         a.name == name;
}

// Whether another channel is writing a new file under `name` in the folder `folder`.
bool replacingElsewhere(const ChannelTable& table, const struct stat& folder,
                        const std::string& name) {
  for (const auto& other : table.channels) {
    if (other == nullptr || other->mode != FileMode::writing) continue;
    const auto& writing = static_cast<const WritingChannel&>(*other);
    if (writing.replacement != nullptr && sameTarget(writing.replacement->target, folder, name)) {
      return true;
    }
  }
  return false;
}

// Drops a held file for the same place as `target`: the one written later takes it.
void dropHeldFor(ChannelTable* table, const WriteTarget& target, const struct stat& info) {
  auto& held = table->heldFiles;
  for (auto file = held.begin(); file != held.end(); ++file) {
    auto* writing = static_cast<WritingChannel*>(file->get());
    const bool same = writing->replacement != nullptr
                          ? sameTarget(writing->replacement->target, target.folderInfo, target.name)
                          : target.exists && sameFile(writing->identity, identityOf(info));
    if (same) {
      abandon(writing);
      held.erase(file);
      return;
    }
  }
}

// What an open for writing finds before it makes anything: where the file goes, the existing
// file open for writing (none when there is none), what its descriptor sees, and whether a new
// file may take its place.
struct WritePlan {
  WriteTarget target;
  Descriptor existing;
  struct stat info {};
  bool replace = false;
};

// Every check of an open for writing that needs nothing written, in order.
WritePlan planWriting(ChannelTable* table, std::string_view path, int channel) {
  struct stat before {};
  bool exists = false;
  const std::string name = checkOpening(*table, path, channel, &before, &exists);
  // Raises 75 for a protected file, 55 for one open on another channel.
  const auto refuseInUse = [table, path](const FileIdentity& identity) {
    for (const auto& entry : table->protectedFiles) {
      if (sameFile(entry.identity, identity)) {
        text::raiseError(text::kPathFileAccessError, {.path = path, .reason = entry.refusal});
      }
    }
    for (const auto& other : table->channels) {
      if (other != nullptr && sameFile(other->identity, identity)) {
        text::raiseError(text::kFileAlreadyOpen, {.path = path});
      }
    }
  };
  if (exists) {
    if (S_ISDIR(before.st_mode)) raiseFolder(path);
    refuseInUse(identityOf(before));
  }
  WritePlan plan;
  plan.target = findWriteTarget(name);
  if (isTemporaryName(plan.target.name)) {
    text::raiseError(text::kPathFileAccessError,
                     {.path = path, .reason = "has the form of a bulletin's temporary name"});
  }
  // The name may have been pointed elsewhere since the stat; what the descriptors see has the
  // last word.
  if (plan.target.exists) {
    plan.existing = openExisting(plan.target, &plan.info);
    refuseInUse(identityOf(plan.info));
  } else if (replacingElsewhere(*table, plan.target.folderInfo, plan.target.name)) {
    text::raiseError(text::kFileAlreadyOpen, {.path = path});
  }
  plan.replace = canReplace(plan.target);
  return plan;
}

}  // namespace

ReadFile ReadFile::open(std::string_view path, const PathOrigin& origin) {
  struct stat before {};
  bool exists = false;
  const std::string name = checkOpening(
      path, origin, [] {}, &before, &exists);
  return openChecked(path, name, before, exists);
}

void openForReading(ChannelTable* table, std::string_view path, int channel) {
  struct stat before {};
  bool exists = false;
  const std::string name = checkOpening(*table, path, channel, &before, &exists);
  auto open = std::make_unique<ReadingChannel>(openChecked(path, name, before, exists));
  open->path = path;
  open->identity = open->file.identity();
  table->channels[static_cast<size_t>(channel)] = std::move(open);
}

void openForWriting(ChannelTable* table, std::string_view path, int channel) {
  WritePlan plan = planWriting(table, path, channel);
  dropHeldFor(table, plan.target, plan.info);
  if (plan.replace) {
    auto replacement = std::make_unique<Replacement>();
    replacement->target = std::move(plan.target);
    // Only a file that may be written but whose folder refuses new files is written in place.
    if (const std::optional<int> fd = makeNewFile(replacement.get(), plan.existing.valid())) {
      const FileIdentity identity =
          identityOf(plan.existing.valid() ? plan.info : replacement->newInfo);
      installForWriting(table, channel, *fd, path, identity, std::move(replacement));
      return;
    }
  }
  installForWriting(table, channel, plan.existing.release(), path, identityOf(plan.info), nullptr);
}

void checkForWriting(ChannelTable* table, std::string_view path) {
  const WritePlan plan = planWriting(table, path, kNoChannel);
  if (plan.target.exists) return;  // written, it can be: replaced or in place
  // A new file needs a folder that takes one.
  if (faccessat(plan.target.folder.get(), ".", W_OK, AT_EACCESS) != 0) {
    raiseOpenFailure(errno, FileMode::writing, /*parentFound=*/true, path);
  }
}

void holdChannel(ChannelTable* table, int channel) {
  WritingChannel* writing = writingChannel(table, channel);
  std::unique_ptr<FileChannel> open = std::move(table->channels[static_cast<size_t>(channel)]);
  writeOut(writing);
  table->heldFiles.push_back(std::move(open));
}

void commitHeldFiles(ChannelTable* table) { putFilesInPlace(std::exchange(table->heldFiles, {})); }

void lockFolderOf(ChannelTable* table, int channel) {
  const FileChannel* open = openChannel(table, channel);
  Descriptor lock(::open(folderOf(open->path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that may be searched but not read: the file's own lock is what is left.
  const int fd = open->mode == FileMode::reading
                     ? static_cast<const ReadingChannel*>(open)->file.descriptor()
                     : open->fd;
  if (!lock.valid() && errno == EACCES) lock.reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!lock.valid())
    text::raiseError(text::kTooManyFiles, {.hostError = errno, .path = open->path});
  if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      text::raiseError(
          text::kPermissionDenied,
          {.hostError = errno, .path = open->path, .reason = "another run holds its lock"});
    }
    text::raiseError(text::kPermissionDenied, {.hostError = errno, .path = open->path});
  }
  table->heldLocks.push_back(std::move(lock));
}

void closeChannel(ChannelTable* table, int channel) {
  if (channel < 1 || channel > 255) return;
  std::unique_ptr<FileChannel> open = std::move(table->channels[static_cast<size_t>(channel)]);
  if (open == nullptr) return;
  finish(std::move(open));
}

void closeAllChannels(ChannelTable* table) {
  std::optional<text::RunError> firstFailure;
  for (auto& slot : table->channels) {
    std::unique_ptr<FileChannel> open = std::move(slot);
    if (open == nullptr) continue;
    // Every channel is closed; the first failure is raised once all are.
    try {
      finish(std::move(open));
    } catch (const text::RunError& failure) {
      if (!firstFailure) firstFailure = failure;
    }
  }
  if (firstFailure) text::raiseError(std::move(*firstFailure));
}

void abandonAllChannels(ChannelTable* table) {
  for (auto& slot : table->channels) {
    std::unique_ptr<FileChannel> open = std::move(slot);
    if (open != nullptr) abandon(open.get());
  }
  for (auto& held : std::exchange(table->heldFiles, {})) abandon(held.get());
}

void protectFile(ChannelTable* table, std::string_view path, std::string_view refusal) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return;
  const std::string name(path);
  struct stat info {};
  if (stat(name.c_str(), &info) == 0) {
    table->protectedFiles.push_back({identityOf(info), std::string(refusal)});
  }
}

}  // namespace files
