#include "text/replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "text/descriptor.h"
#include "text/host_errors.h"
#include "text/run_error.h"

namespace text {
namespace {

constexpr std::string_view kTemporarySuffix = ".qxvorn-new";

std::string temporaryNameFor(const std::string& name) {
  const size_t room = NAME_MAX - 1 - kTemporarySuffix.size();
  return "." + name.substr(0, room) + std::string(kTemporarySuffix);
}

bool sameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[noreturn]] void raiseWrittenElsewhere(int hostError, std::string_view path) {
  raiseError(kPermissionDenied,
             {.hostError = hostError, .path = path, .reason = "another run is writing it"});
}

// The lock of a new file refused: held by another run, or refused by the host for its own reason
// (no lock daemon, a failing disk).
[[noreturn]] void raiseLockRefused(int hostError, std::string_view path) {
  if (hostError == EWOULDBLOCK) raiseWrittenElsewhere(hostError, path);
  raiseError(kPermissionDenied, {.hostError = hostError, .path = path});
}

// Flushes the file or folder `fd`: 0 or the errno.
int flushToDisk(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINVAL) return 0;
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Removes what an earlier run left under the temporary name `name`, once it is proved a
// leftover: a regular file with one link, owned by the running user (or by `formerOwner`, the
// owner of the file it was to replace, which it takes just before its rename), whose lock is
// free. Does nothing when no file is there; raises for the file at `path` otherwise.
void removeLeftover(int folder, const std::string& name, std::string_view path, uid_t formerOwner) {
  struct stat info {};
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    raiseError(errorForOpen(errno, FileMode::writing, /*parentFound=*/true),
               {.hostError = errno, .path = path});
  }
  const auto notOurs = [&] {
    raiseError(
        kPathFileAccessError,
        {.hostError = EEXIST, .path = path, .reason = "its temporary name " + name + " is taken"});
  };
  const bool owned = info.st_uid == geteuid() || info.st_uid == formerOwner;
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || !owned) notOurs();
  // Opened only to ask for its lock; a file of ours may have been left write-only.
  Descriptor file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid() && errno == EACCES) {
    file.reset(openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  }
  struct stat opened {};
  if (!file.valid() || fstat(file.get(), &opened) != 0 || !sameInode(info, opened)) notOurs();
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) raiseLockRefused(errno, path);
  struct stat now {};
  if (fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(now, opened)) {
    notOurs();
  }
  if (unlinkat(folder, name.c_str(), 0) != 0) raiseWriteFailure(errno, path);
}

// Gives the new file the old one's permission bits, never the set-user and set-group ones, and
// where the running user may, its owner and group: root's new file that cannot take them is a
// failure, since the old file's readers might not read it. Returns 0 or the errno.
int carryOver(int fd, const struct stat& old, const struct stat& made) {
  const bool root = geteuid() == 0;
  if (root || old.st_gid != made.st_gid) {
    // A user other than root may give a file only to a group of their own; it stays theirs.
    if (fchown(fd, root ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) != 0 &&
        (root || (errno != EPERM && errno != EINVAL))) {
      return errno;
    }
  }
  if (fchmod(fd, old.st_mode & 01777) != 0) return errno;
  return 0;
}

// As root: whether the host lets the new file `fd` take the owner and group of `old` (a root
// squashed or unmapped owner does not), tried and undone at once, so that the new file stays
// root's until it is put in place and a leftover of it is root's too.
bool ownerCanBeCarried(int fd, const struct stat& old, const struct stat& made) {
  if (geteuid() != 0 || (old.st_uid == made.st_uid && old.st_gid == made.st_gid)) return true;
  if (fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  struct stat now {};
  const bool carried = fstat(fd, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid;
  return fchown(fd, made.st_uid, made.st_gid) == 0 && carried;
}

// Whether the temporary name still holds the new file `fd`: another run that took it for a
// leftover may have put a file of its own there.
bool stillOurs(int folder, const std::string& name, const struct stat& mine) {
  struct stat there {};
  return fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && sameInode(mine, there);
}

// Exchanges the names `a` and `b` in `folder`: 0, or the errno (EINVAL or ENOSYS where the file
// system or the host exchanges no names).
int exchangeNames(int folder, const std::string& a, const std::string& b) {
  if (renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0) return 0;
  return errno;
}

bool exchangesNoNames(int failed) { return failed == EINVAL || failed == ENOSYS; }

// Gives the unnamed file `fd` the temporary name. Returns 0 or the errno.
int linkUnnamed(int fd, int folder, const std::string& name) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
#ifdef AT_EMPTY_PATH
  // Without /proc the descriptor names the file itself, which the host may allow.
  if (linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
#endif
  return errno;
}

}  // namespace

void syncToDisk(int fd, std::string_view path, std::string_view reason) {
  if (const int failed = flushToDisk(fd); failed != 0) {
    raiseError(errorForWrite(failed),
               {.hostError = failed, .path = path, .reason = std::string(reason)});
  }
}

bool canReplace(const WriteTarget& target) {
  if (!target.exists) return true;
  if (target.info.st_dev != target.folderInfo.st_dev) return false;
  const uid_t user = geteuid();
  const bool sticky = (target.folderInfo.st_mode & S_ISVTX) != 0;
  return !sticky || user == 0 || user == target.info.st_uid || user == target.folderInfo.st_uid;
}

bool isTemporaryName(std::string_view name) {
  return name.size() > 1 + kTemporarySuffix.size() && name.front() == '.' &&
         name.ends_with(kTemporarySuffix);
}

std::optional<int> makeNewFile(Replacement* replacement, bool mayWriteInPlace) {
  const WriteTarget& target = replacement->target;
  const std::string_view path = target.path;
  const int folder = target.folder.get();
  const uid_t formerOwner = target.exists ? target.info.st_uid : geteuid();
  replacement->temporaryName = temporaryNameFor(target.name);
  const std::string& temporary = replacement->temporaryName;
  // Private until it takes the old file's place and its permission bits.
  const mode_t mode = target.exists ? 0600 : 0666;
  const auto makeNamed = [&] {
    return openat(folder, temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
  };
#ifdef O_TMPFILE
  int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
  // A host without unnamed files: the named new file, as on a file system that refuses them.
  errno = EOPNOTSUPP;
  int fd = -1;
#endif
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    fd = makeNamed();
    if (fd < 0 && errno == EEXIST) {
      removeLeftover(folder, temporary, path, formerOwner);
      fd = makeNamed();
    }
    replacement->named = fd >= 0;
  }
  if (fd < 0) {
    // The folder refuses new files: a leftover there is not looked at.
    const int refused = errno;
    if (mayWriteInPlace && (refused == EACCES || refused == EPERM)) return std::nullopt;
    raiseError(errorForOpen(refused, FileMode::writing, /*parentFound=*/true),
               {.hostError = refused, .path = path});
  }
  // Until it is handed over, a failure drops the new file.
  struct Unfinished {
    int fd;
    Replacement* replacement;
    ~Unfinished() {
      if (fd < 0) return;
      discardReplacement(fd, replacement);
      close(fd);
    }
  } unfinished{fd, replacement};
  // Whatever an earlier run left under the temporary name goes now, before anything is written.
  if (!replacement->named) removeLeftover(folder, temporary, path, formerOwner);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) raiseLockRefused(errno, path);
  if (fstat(fd, &replacement->newInfo) != 0) raiseWriteFailure(errno, path);
  // Named before it was locked, the file may have been taken for a leftover meanwhile.
  if (replacement->named && !stillOurs(folder, temporary, replacement->newInfo)) {
    replacement->named = false;
    raiseWrittenElsewhere(EEXIST, path);
  }
  if (target.exists && !ownerCanBeCarried(fd, target.info, replacement->newInfo)) {
    // A new file its readers might not read: the old one is written in place, keeping its owner.
    if (mayWriteInPlace) return std::nullopt;
    raiseWriteFailure(EPERM, path);
  }
  unfinished.fd = -1;
  return fd;
}

void startWriteback(int fd) {
#ifdef SYNC_FILE_RANGE_WRITE
  // A failure to start is met again, and raised, by the sync.
  (void)sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

void syncNewFile(int fd, Replacement* replacement) {
  if (const int failed = flushToDisk(fd); failed != 0) {
    discardReplacement(fd, replacement);
    raiseWriteFailure(failed, replacement->target.path);
  }
}

void readyForRename(int fd, Replacement* replacement) {
  const int folder = replacement->target.folder.get();
  const std::string_view path = replacement->target.path;
  const std::string& temporary = replacement->temporaryName;
  const uid_t formerOwner =
      replacement->target.exists ? replacement->target.info.st_uid : geteuid();
  if (!replacement->named) {
    int failed = linkUnnamed(fd, folder, temporary);
    if (failed == EEXIST) {
      // A leftover appeared since the file was made.
      removeLeftover(folder, temporary, path, formerOwner);
      failed = linkUnnamed(fd, folder, temporary);
    }
    if (failed != 0) raiseWriteFailure(failed, path);
    replacement->named = true;
  }
  if (!stillOurs(folder, temporary, replacement->newInfo)) {
    replacement->named = false;
    raiseWrittenElsewhere(EEXIST, path);
  }
  if (replacement->target.exists) {
    if (const int refused = carryOver(fd, replacement->target.info, replacement->newInfo);
        refused != 0) {
      discardReplacement(fd, replacement);
      raiseWriteFailure(refused, path);
    }
  }
}

void putInPlace(int fd, Replacement* replacement) {
  const int folder = replacement->target.folder.get();
  const std::string_view path = replacement->target.path;
  const std::string& temporary = replacement->temporaryName;
  const std::string& name = replacement->target.name;
  const auto fail = [&](int failed) {
    discardReplacement(fd, replacement);
    raiseWriteFailure(failed, path);
  };
  // The rename goes by name: it must still be this run's file that the name holds.
  if (!stillOurs(folder, temporary, replacement->newInfo)) {
    replacement->named = false;
    raiseWrittenElsewhere(EEXIST, path);
  }
  if (replacement->target.exists) {
    // A folder put under the name meanwhile is refused, as a rename over it would be.
    struct stat there {};
    if (fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(there.st_mode)) {
      fail(EISDIR);
    }
    const int failed = exchangeNames(folder, temporary, name);
    if (failed == 0) {
      replacement->exchanged = true;
      replacement->named = false;
      replacement->renamed = true;
      return;
    }
    if (!exchangesNoNames(failed)) fail(failed);
  }
  if (renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) fail(errno);
  replacement->named = false;
  replacement->renamed = true;
}

bool putBack(int fd, Replacement* replacement) {
  if (!replacement->renamed) return true;
  const int folder = replacement->target.folder.get();
  const std::string& temporary = replacement->temporaryName;
  const std::string& name = replacement->target.name;
  if (replacement->exchanged) {
    if (exchangeNames(folder, temporary, name) != 0) return false;
    replacement->exchanged = false;
    replacement->renamed = false;
    replacement->named = true;
    discardReplacement(fd, replacement);
    return true;
  }
  if (replacement->target.exists) return false;  // the old file was renamed over
  // There was none: the new file goes, should the name still hold it.
  if (!stillOurs(folder, name, replacement->newInfo)) return false;
  if (unlinkat(folder, name.c_str(), 0) != 0) return false;
  replacement->renamed = false;
  return true;
}

int dropFormer(Replacement* replacement) {
  if (!replacement->exchanged) return 0;
  replacement->exchanged = false;
  if (unlinkat(replacement->target.folder.get(), replacement->temporaryName.c_str(), 0) != 0) {
    return errno;
  }
  return 0;
}

void syncFolderOf(const Replacement& replacement) {
  if (!replacement.target.folderReadable) return;
  if (const int failed = flushToDisk(replacement.target.folder.get()); failed != 0) {
    raiseError(errorForWrite(failed), {.hostError = failed,
                                       .path = replacement.target.path,
                                       .reason = "replaced but its folder not synced"});
  }
}

void discardReplacement(int fd, Replacement* replacement) {
  if (!replacement->named) return;  // an unnamed file goes with its last descriptor
  replacement->named = false;
  const int folder = replacement->target.folder.get();
  struct stat mine {};
  // Only the file this run made, should the name have been taken over since.
  if (fstat(fd, &mine) == 0 && stillOurs(folder, replacement->temporaryName, mine)) {
    // On the way out of a failed write nothing more can be done should this fail too.
    unlinkat(folder, replacement->temporaryName.c_str(), 0);
  }
}

}  // namespace text
