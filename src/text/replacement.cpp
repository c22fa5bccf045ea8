#include "text/replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

#include "text/descriptor.h"
#include "text/file_channel.h"
#include "text/host_errors.h"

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

RunError failure(int number, int hostError, std::string reason = {}) {
  RunError error;
  error.number = number;
  error.hostError = hostError;
  error.reason = std::move(reason);
  return error;
}

// Removes what an earlier run left under the temporary name `name`, once it is proved a
// leftover: a regular file with one link, owned by the running user, whose lock is free. Returns
// number 0 when nothing is left there.
RunError removeLeftover(int folder, const std::string& name) {
  struct stat info {};
  if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return failure(errorForOpen(errno, FileMode::writing, /*parentFound=*/true), errno);
  }
  const RunError notOurs =
      failure(kPathFileAccessError, EEXIST, "its temporary name " + name + " is taken");
  if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != geteuid()) return notOurs;
  // Opened only to ask for its lock; a file of ours may have been left write-only.
  Descriptor file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid() && errno == EACCES) {
    file.reset(openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  }
  struct stat opened {};
  if (!file.valid() || fstat(file.get(), &opened) != 0 || !sameInode(info, opened)) return notOurs;
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    return failure(kPermissionDenied, errno, "another run is writing it");
  }
  struct stat now {};
  if (fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(now, opened)) {
    return notOurs;
  }
  if (unlinkat(folder, name.c_str(), 0) != 0) return writeFailure(errno);
  return {};
}

// Gives the new file the old one's permission bits and, where the running user may, its owner
// and group. A file system that cannot record an owner keeps the one it gives.
int carryOver(int fd, const struct stat& old, const struct stat& made) {
  const bool root = geteuid() == 0;
  if (root || old.st_gid != made.st_gid) {
    // A user other than root may give a file only to a group of their own; it stays theirs.
    if (fchown(fd, root ? old.st_uid : static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM &&
        errno != EINVAL) {
      return errno;
    }
  }
  // After the owner: a change of owner clears the set-user and set-group bits.
  if (fchmod(fd, old.st_mode & 07777) != 0) return errno;
  return 0;
}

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

int syncToDisk(int fd) {
  while (fsync(fd) != 0) {
    if (errno == EINVAL) return 0;
    if (errno != EINTR) return errno;
  }
  return 0;
}

bool canReplace(const WriteTarget& target) {
  if (!target.exists) return true;
  if (target.info.st_dev != target.folderInfo.st_dev) return false;
  const uid_t user = geteuid();
  const bool sticky = (target.folderInfo.st_mode & S_ISVTX) != 0;
  return !sticky || user == 0 || user == target.info.st_uid || user == target.folderInfo.st_uid;
}

int makeNewFile(Replacement* replacement) {
  const WriteTarget& target = replacement->target;
  const int folder = target.folder.get();
  replacement->temporaryName = temporaryNameFor(target.name);
  const std::string& temporary = replacement->temporaryName;
  // Private until its permission bits are those of the file it replaces.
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
  RunError problem;
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    fd = makeNamed();
    if (fd < 0 && errno == EEXIST) {
      problem = removeLeftover(folder, temporary);
      if (problem.number != 0) raiseError(std::move(problem));
      fd = makeNamed();
    }
    replacement->named = fd >= 0;
  }
  // The folder refuses new files: whether to write in place is the caller's to decide, and a
  // leftover there is not looked at.
  if (fd < 0) return -1;
  // Whatever an earlier run left under the temporary name goes now, before anything is written.
  if (!replacement->named) problem = removeLeftover(folder, temporary);
  if (problem.number == 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    problem = failure(kPermissionDenied, errno, "another run is writing it");
  }
  if (problem.number == 0 && fstat(fd, &replacement->newInfo) != 0) problem = writeFailure(errno);
  if (problem.number == 0 && target.exists) {
    if (const int refused = carryOver(fd, target.info, replacement->newInfo); refused != 0) {
      problem = writeFailure(refused);
    }
  }
  if (problem.number != 0) {
    discardReplacement(fd, replacement);
    close(fd);
    raiseError(std::move(problem));
  }
  return fd;
}

RunError commitReplacement(int fd, Replacement* replacement) {
  const int folder = replacement->target.folder.get();
  const std::string& temporary = replacement->temporaryName;
  if (const int failed = syncToDisk(fd); failed != 0) {
    discardReplacement(fd, replacement);
    return writeFailure(failed);
  }
  if (!replacement->named) {
    int failed = linkUnnamed(fd, folder, temporary);
    if (failed == EEXIST) {
      // A leftover appeared since the file was made.
      if (RunError left = removeLeftover(folder, temporary); left.number != 0) return left;
      failed = linkUnnamed(fd, folder, temporary);
    }
    if (failed != 0) return writeFailure(failed);
    replacement->named = true;
  }
  if (renameat(folder, temporary.c_str(), folder, replacement->target.name.c_str()) != 0) {
    const int failed = errno;
    discardReplacement(fd, replacement);
    return writeFailure(failed);
  }
  replacement->named = false;
  if (replacement->target.folderReadable) {
    if (const int failed = syncToDisk(folder); failed != 0) return writeFailure(failed);
  }
  return {};
}

void discardReplacement(int fd, Replacement* replacement) {
  if (!replacement->named) return;  // an unnamed file goes with its last descriptor
  replacement->named = false;
  const int folder = replacement->target.folder.get();
  const char* temporary = replacement->temporaryName.c_str();
  struct stat mine {};
  struct stat there {};
  // Only the file this run made, should the name have been taken over since.
  if (fstat(fd, &mine) == 0 && fstatat(folder, temporary, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameInode(mine, there)) {
    // On the way out of a failed write nothing more can be done should this fail too.
    unlinkat(folder, temporary, 0);
  }
}

}  // namespace text
