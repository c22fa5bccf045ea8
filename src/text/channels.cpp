#include "text/channels.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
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
#include "text/lock_holder.h"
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

// For checkOpening: a path checked for writing, with no channel to open it on.
constexpr int kNoChannel = -1;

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
  if (channel != kNoChannel) {
    if (channel < 1 || channel > 255) raiseError(kBadFileNameOrNumber, {.path = path});
    if (table->channels[static_cast<size_t>(channel)] != nullptr) {
      raiseError(kFileAlreadyOpen, {.path = path});
    }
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

// The block for reading `bytes`: a short file or range needs no whole block, a few pages a few
// bytes more than it holds. A file that grows while it is read is read on in such blocks.
// In 64 bits: a range may be longer than a size_t holds on some processors.
size_t blockFor(int64_t bytes) {
  return static_cast<size_t>(
      std::min(static_cast<int64_t>(kBlockSize), (std::max<int64_t>(0, bytes) / 4096 + 1) * 4096));
}

// Gives the channel, open on `fd` under `path`, its buffer and puts it in the table.
template <typename Channel>
Channel* install(ChannelTable* table, int channel, std::unique_ptr<Channel> open, int fd,
                 std::string_view path, const FileIdentity& identity,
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
                       const FileIdentity& identity, std::unique_ptr<Replacement> replacement) {
  auto open = std::make_unique<WritingChannel>();
  open->replacement = std::move(replacement);
  install(table, channel, std::move(open), fd, path, identity, kWriteBlockSize);
}

// The offset just past the last CR LF in the first `written` bytes of `content`: where a file
// written in place ends in a whole line.
size_t lastLineEnd(const std::string& content, size_t written) {
  if (written < 2) return 0;
  const size_t lineEnd = content.rfind("\r\n", written - 2);
  return lineEnd == std::string::npos ? 0 : lineEnd + 2;
}

// How far the write of a file in place got.
enum class InPlaceWrite { untouched, inPart, whole };

// Cuts the file `fd` to `size` bytes: 0 or the errno.
int cutTo(int fd, int64_t size) {
  while (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Writes `count` bytes at `offset` of the file `fd`, trying the rest again after a short write so
// that the cause (a full disk, a size limit) shows in the errno of the next attempt. Returns the
// bytes written, and in `failed` the errno of the failure, 0 when all went out.
size_t writeAt(int fd, const char* bytes, size_t count, int64_t offset, int* failed) {
  size_t written = 0;
  *failed = 0;
  while (written < count) {
    const ssize_t wrote = pwrite(fd, bytes + written, count - written,
                                 static_cast<off_t>(offset + static_cast<int64_t>(written)));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      *failed = wrote < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<size_t>(wrote);
  }
  return written;
}

// Gives back what proveRoom lengthened a file written in place by, leaving the old file as it
// was. Raises nothing: should the cut fail too, the bytes 26 past the old end hide nothing from a
// reader.
void giveBackRoom(WritingChannel* open) {
  if (!open->lengthened) return;
  open->lengthened = false;
  (void)cutTo(open->fd, open->oldSize);
}

// Proves, without touching a byte of the old file, that a file written in place has room for its
// whole new content: the file-size limit checked and the room reserved (fallocate); where the
// file system cannot reserve room, the file is lengthened to the new size with bytes 26, which a
// reader stops at as at the old end, and cut back should the run not go on (giveBackRoom). The
// old bytes themselves are written over in the room they take. A failure raises, the old file as
// it was.
void proveRoom(WritingChannel* open) {
  const std::string_view path = open->path;
  const auto size = static_cast<int64_t>(open->content.size());
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<uint64_t>(size) > limit.rlim_cur) {
    raiseWriteFailure(EFBIG, path);
  }
  struct stat info {};
  if (fstat(open->fd, &info) != 0) raiseWriteFailure(errno, path);
  open->oldSize = info.st_size;
  if (size == 0) return;
  int reserved = 0;
  do {
    reserved = fallocate(open->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  } while (reserved != 0 && errno == EINTR);
  if (reserved == 0) return;
  if (errno != EOPNOTSUPP && errno != ENOSYS) raiseWriteFailure(errno, path);
  if (size <= open->oldSize) return;
  const std::string filler(static_cast<size_t>(size - open->oldSize), kEndOfData);
  open->lengthened = true;
  int failed = 0;
  writeAt(open->fd, filler.data(), filler.size(), open->oldSize, &failed);
  if (failed != 0) {
    giveBackRoom(open);
    raiseWriteFailure(failed, path);
  }
}

// Writes the whole content of a file written in place over the old one, its room proved: in one
// write, a content shorter than the old one with a byte 26 after it, so that a reader meets the
// end of the new bulletin whether the cut that follows is done or not; then the cut and the sync.
// `state` follows how far it got. A failure raises and says what the file holds: nothing written,
// the old file as it was; a write that did not finish, its new lines cut back to the last whole
// one ("written in place and is incomplete"); after a whole write, what is missing ("written in
// place but not synced").
void writeInPlace(WritingChannel* open, InPlaceWrite* state) {
  std::string& content = open->content;
  const std::string_view path = open->path;
  const size_t size = content.size();
  const bool shorter = static_cast<int64_t>(size) < open->oldSize;
  if (shorter) content.push_back(kEndOfData);
  int failed = 0;
  const size_t written = writeAt(open->fd, content.data(), content.size(), 0, &failed);
  *state = failed == 0 || written >= size ? InPlaceWrite::whole
           : written == 0                 ? InPlaceWrite::untouched
                                          : InPlaceWrite::inPart;
  if (*state == InPlaceWrite::untouched) {
    giveBackRoom(open);
    raiseWriteFailure(failed, path);
  }
  if (*state == InPlaceWrite::inPart) {
    // A failure here too leaves nothing better to do.
    (void)cutTo(open->fd, static_cast<int64_t>(lastLineEnd(content, written)));
    raiseError(errorForWrite(failed),
               {.hostError = failed, .path = path, .reason = "written in place and is incomplete"});
  }
  // The new content went out whole; the byte 26 after it may not have, which the cut mends.
  open->lengthened = false;
  if (shorter) {
    if (const int cut = cutTo(open->fd, static_cast<int64_t>(size)); cut != 0) {
      raiseError(
          errorForWrite(cut),
          {.hostError = cut, .path = path, .reason = "written in place but not cut to its length"});
    }
  }
  syncToDisk(open->fd, path, "written in place but not synced");
}

// The paths of `files` for a message: "a", "a and b", "a, b and c".
std::string pathsOf(const std::vector<WritingChannel*>& files) {
  std::string joined;
  for (size_t k = 0; k < files.size(); ++k) {
    if (k > 0) joined += k + 1 == files.size() ? " and " : ", ";
    joined += files[k]->path;
  }
  return joined;
}

// What a failure of the file `failed` left of the files put in place with it, for its message:
// the files that stay new though it did not ("areas.bbs was replaced, ranked.bbs was not"), or
// that stay new beside it written in part. Empty when none stays new.
std::string outcomeOf(const std::vector<WritingChannel*>& stayNew, const WritingChannel& failed,
                      InPlaceWrite state) {
  if (stayNew.empty()) return {};
  std::string outcome = pathsOf(stayNew) + (stayNew.size() == 1 ? " was" : " were") + " replaced";
  if (state == InPlaceWrite::untouched) outcome += ", " + failed.path + " was not";
  return outcome;
}

// Puts the files, each written out in full (a new file's writeback started), in place together,
// so that a failure leaves the old files where it can: first every new file synced (the syncs
// wait for writebacks that ran side by side) and readied for its rename, and the room of every
// file written in place proved; then the new files renamed over the old ones in their order (by
// exchanging names where the file system can), then the files written in place, then the old
// files the exchanges left removed and the folders synced, each folder once however many of the
// files it holds. A failure before the first rename leaves every old file as it was. A later
// failure puts the files already renamed back where it can, and where a file stays new its
// message says so; a file written in place in part leaves the others new. A file written in
// place whole but not cut or not synced, a failed removal and a failed folder sync raise once
// the rest is done.
void putFilesInPlace(std::vector<std::unique_ptr<FileChannel>> files) {
  std::vector<WritingChannel*> renaming;
  std::vector<WritingChannel*> inPlace;
  for (const auto& file : files) {
    auto* writing = static_cast<WritingChannel*>(file.get());
    (writing->replacement != nullptr ? renaming : inPlace).push_back(writing);
  }
  try {
    for (WritingChannel* writing : renaming) syncNewFile(writing->fd, writing->replacement.get());
    for (WritingChannel* writing : renaming) {
      readyForRename(writing->fd, writing->replacement.get());
    }
    for (WritingChannel* writing : inPlace) proveRoom(writing);
  } catch (...) {
    for (WritingChannel* writing : inPlace) giveBackRoom(writing);
    throw;
  }
  std::vector<WritingChannel*> done;  // in their order
  // Raises `failure` of `failed`, untouched or written in part (`state`): the files done are put
  // back where it is untouched, and its message names those that stay new.
  const auto fail = [&](RunError failure, const WritingChannel& failed, InPlaceWrite state) {
    std::vector<WritingChannel*> stayNew;
    if (state != InPlaceWrite::untouched) {
      stayNew = done;
    } else {
      for (auto file = done.rbegin(); file != done.rend(); ++file) {
        WritingChannel* writing = *file;
        if (writing->replacement == nullptr || !putBack(writing->fd, writing->replacement.get())) {
          stayNew.insert(stayNew.begin(), writing);
        }
      }
    }
    for (WritingChannel* writing : stayNew) {
      if (writing->replacement != nullptr) (void)dropFormer(writing->replacement.get());
    }
    for (WritingChannel* writing : inPlace) giveBackRoom(writing);
    failure.outcome = outcomeOf(stayNew, failed, state);
    raiseError(std::move(failure));
  };
  for (WritingChannel* writing : renaming) {
    try {
      putInPlace(writing->fd, writing->replacement.get());
    } catch (const RunError& failure) {
      fail(failure, *writing, InPlaceWrite::untouched);
    }
    done.push_back(writing);
  }
  std::optional<RunError> firstFailure;
  const auto keepFirst = [&firstFailure](RunError failure) {
    if (!firstFailure) firstFailure = std::move(failure);
  };
  for (WritingChannel* writing : inPlace) {
    InPlaceWrite state = InPlaceWrite::untouched;
    try {
      writeInPlace(writing, &state);
    } catch (const RunError& failure) {
      // Written whole, only not cut or not synced, the file reads as new: the rest go on.
      if (state != InPlaceWrite::whole) fail(failure, *writing, state);
      keepFirst(failure);
    }
    done.push_back(writing);
  }
  for (WritingChannel* writing : renaming) {
    Replacement* replacement = writing->replacement.get();
    if (const int failed = dropFormer(replacement); failed != 0) {
      keepFirst(makeError(
          errorForWrite(failed),
          {.hostError = failed,
           .path = writing->path,
           .reason = "replaced, but its old file is left as " + replacement->temporaryName}));
    }
  }
  // The folders synced so far, by device and inode: one named by two paths is one folder.
  std::vector<std::pair<dev_t, ino_t>> foldersSynced;
  for (const auto& file : files) {
    auto* writing = static_cast<WritingChannel*>(file.get());
    const Replacement* replacement = writing->replacement.get();
    const auto folder = replacement != nullptr
                            ? std::make_pair(replacement->target.folderInfo.st_dev,
                                             replacement->target.folderInfo.st_ino)
                            : std::pair<dev_t, ino_t>{};
    if (replacement != nullptr &&
        std::find(foldersSynced.begin(), foldersSynced.end(), folder) == foldersSynced.end()) {
      foldersSynced.push_back(folder);
      try {
        syncFolderOf(*writing->replacement);
      } catch (const RunError& failure) {
        keepFirst(failure);
      }
    }
    // Synced and in place, the file loses nothing when its close fails.
    writing->replacement = nullptr;
    close(std::exchange(writing->fd, -1));
  }
  if (firstFailure) raiseError(std::move(*firstFailure));
}

// Writes out a writing channel already taken from the table and starts its new file's writeback,
// ready to be synced and put in place. On a failure the channel's owner drops what it wrote.
void writeOut(WritingChannel* writing) {
  if (writing->failedWrite) raiseError(*writing->failedWrite);
  flushBlock(writing);
  if (writing->replacement != nullptr) startWriteback(writing->fd);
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

// The checks of openExisting without an open, for a file that is only checked: the host is asked
// whether the running user may write it (faccessat), so that no watcher sees it opened and no
// lease on it breaks.
void checkExisting(const WriteTarget& target) {
  if (S_ISDIR(target.info.st_mode)) raiseFolder(target.path);
  if (!S_ISREG(target.info.st_mode)) raiseNotAFile(target.path, target.info.st_mode);
  if (faccessat(target.folder.get(), target.name.c_str(), W_OK, AT_EACCESS) != 0) {
    raiseOpenFailure(errno, FileMode::writing, /*parentFound=*/true, target.path);
  }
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

// Every check of an open for writing that needs nothing written, in order. An existing file is
// opened for writing unless `checkOnly`, which asks the host instead.
WritePlan planWriting(ChannelTable* table, std::string_view path, int channel,
                      bool checkOnly = false) {
  struct stat before {};
  bool exists = false;
  const std::string name = checkOpening(table, path, channel, &before, &exists);
  // Raises 75 for a protected file, 55 for one open on another channel.
  const auto refuseInUse = [table, path](const FileIdentity& identity) {
    for (const auto& entry : table->protectedFiles) {
      if (sameFile(entry.identity, identity)) {
        raiseError(kPathFileAccessError, {.path = path, .reason = entry.refusal});
      }
    }
    for (const auto& other : table->channels) {
      if (other != nullptr && sameFile(other->identity, identity)) {
        raiseError(kFileAlreadyOpen, {.path = path});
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
    raiseError(kPathFileAccessError,
               {.path = path, .reason = "has the form of a bulletin's temporary name"});
  }
  // The name may have been pointed elsewhere since the stat; what the descriptors see has the
  // last word.
  if (plan.target.exists && checkOnly) {
    checkExisting(plan.target);
    plan.info = plan.target.info;
    refuseInUse(identityOf(plan.info));
  } else if (plan.target.exists) {
    plan.existing = openExisting(plan.target, &plan.info);
    refuseInUse(identityOf(plan.info));
  } else if (replacingElsewhere(*table, plan.target.folderInfo, plan.target.name)) {
    raiseError(kFileAlreadyOpen, {.path = path});
  }
  plan.replace = canReplace(plan.target);
  return plan;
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
  install(table, channel, std::make_unique<ReadingChannel>(), fd, path, identityOf(info),
          blockFor(info.st_size));
}

void openRangeForReading(ChannelTable* source, int sourceChannel, ChannelTable* table, int channel,
                         int64_t from, int64_t to) {
  const FileChannel* file = readingChannel(source, sourceChannel, kBadFileMode);
  if (from < 0 || to < from) raiseError(kBadFileMode, {.path = file->path});
  const int fd = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) raiseOpenFailure(errno, FileMode::reading, /*parentFound=*/true, file->path);
  ReadingChannel* range = install(table, channel, std::make_unique<ReadingChannel>(), fd,
                                  file->path, file->identity, blockFor(to - from));
  range->ranged = true;
  range->rangeNext = from;
  range->rangeEnd = to;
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
  const WritePlan plan = planWriting(table, path, kNoChannel, /*checkOnly=*/true);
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
  // A held file writes nothing more: its block goes back, for the next file to be written.
  writing->buffer.reset();
  writing->fill = 0;
  table->heldFiles.push_back(std::move(open));
}

void commitHeldFiles(ChannelTable* table) { putFilesInPlace(std::exchange(table->heldFiles, {})); }

void lockFolderOf(ChannelTable* table, int channel) {
  const FileChannel* open = openChannel(table, channel);
  Descriptor lock(::open(folderOf(open->path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that may be searched but not read: the file's own lock is what is left.
  if (!lock.valid() && errno == EACCES) lock.reset(fcntl(open->fd, F_DUPFD_CLOEXEC, 0));
  if (!lock.valid()) raiseError(kTooManyFiles, {.hostError = errno, .path = open->path});
  if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      // Any user who may read the folder may hold its lock: the message names who does.
      const std::string holder = flockHolderOf(lock.get());
      raiseError(kPermissionDenied, {.hostError = EWOULDBLOCK,
                                     .path = open->path,
                                     .reason = "another process holds the board's lock" +
                                               (holder.empty() ? "" : " (" + holder + ")")});
    }
    raiseError(kPermissionDenied, {.hostError = errno, .path = open->path});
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
  std::optional<RunError> firstFailure;
  for (auto& slot : table->channels) {
    std::unique_ptr<FileChannel> open = std::move(slot);
    if (open == nullptr) continue;
    // Every channel is closed; the first failure is raised once all are.
    try {
      finish(std::move(open));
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

}  // namespace text
