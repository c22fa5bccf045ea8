/* Preloaded into the program by the end-to-end tests: makes chosen calls on chosen files fail, as
 * a failing disk or file system would, and lets everything else through unchanged.
 *
 *   QX_FAIL_AT="CALL N NAME ERRNO[;CALL N NAME ERRNO...]"
 *       the N-th CALL on a file whose path ends in NAME fails with the errno number ERRNO; up to
 *       eight such rules, each counting its own calls. CALL is one of
 *         fsync, close (the file is closed all the same, as the kernel does), pwrite, fallocate,
 *         fchown, fchmod, ftruncate, flock   on a descriptor of that file;
 *         link       a linkat() that gives a file a path ending in NAME;
 *         rename     a renameat() or renameat2() onto a path ending in NAME;
 *         exchange   the same, a renameat2() with RENAME_EXCHANGE only: a file system that
 *                    exchanges no names fails with EINVAL;
 *         unlink     an unlinkat() of a path ending in NAME;
 *         extend     a full disk that cannot reserve room: from the N-th pwrite on the file that
 *                    reaches past its end on, each writes only up to the end (short) and one
 *                    that starts there fails with ERRNO.
 *   QX_FAIL_BYTES=B  for pwrite: the N-th call writes its first B bytes and returns short, and
 *                    the next pwrite on it fails with ERRNO.
 *
 * A file made without a name (O_TMPFILE) goes by "FOLDER/(new)", as in stop_at.c.
 *
 * Built by the tests at run time: cc -shared -fPIC -o fail_at.so fail_at.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "descriptor_path.h"

struct Rule {
  char call[16];
  long wanted;
  char suffix[4096];
  int failure;
  long seen;
  int armed;
};

static struct Rule rules[8];
static int ruleCount;
static long shortBytes;
static int failNext = -1; /* the descriptor whose next pwrite fails, after a short one */
static int failNextError;

__attribute__((constructor)) static void setup(void) {
  const char *setting = getenv("QX_FAIL_AT");
  while (setting != NULL && *setting != '\0' && ruleCount < 8) {
    struct Rule *rule = &rules[ruleCount];
    if (sscanf(setting, "%15s %ld %4095s %d", rule->call, &rule->wanted, rule->suffix,
               &rule->failure) == 4) {
      rule->armed = 1;
      ruleCount++;
    }
    setting = strchr(setting, ';');
    if (setting != NULL) setting++;
  }
  const char *bytes = getenv("QX_FAIL_BYTES");
  if (bytes != NULL) shortBytes = atol(bytes);
}

/* Whether the path `name`, relative to the folder descriptor `folder`, ends in `suffix`. */
static int namesAt(int folder, const char *name, const char *suffix) {
  char path[4096 + 4096];
  if (name[0] == '/' || folder == AT_FDCWD) {
    snprintf(path, sizeof path, "%s", name);
  } else {
    char base[4096];
    if (!pathOf(folder, base)) return 0;
    snprintf(path, sizeof path, "%s/%s", base, name);
  }
  return endsIn(path, suffix);
}

/* The rule that makes this CALL fail, on the descriptor fd or on the path `name` in `folder`
 * (fd < 0), or NULL. */
static struct Rule *failingRule(const char *what, int fd, int folder, const char *name) {
  for (int k = 0; k < ruleCount; ++k) {
    struct Rule *rule = &rules[k];
    if (!rule->armed || strcmp(rule->call, what) != 0) continue;
    const int matches =
        fd >= 0 ? descriptorEndsIn(fd, rule->suffix) : namesAt(folder, name, rule->suffix);
    if (!matches || ++rule->seen != rule->wanted) continue;
    rule->armed = 0;
    return rule;
  }
  return NULL;
}

/* Sets errno and gives -1 when this CALL on fd fails. */
static int failsOn(const char *what, int fd) {
  const struct Rule *rule = failingRule(what, fd, -1, NULL);
  if (rule == NULL) return 0;
  errno = rule->failure;
  return 1;
}

static int failsAt(const char *what, int folder, const char *name) {
  const struct Rule *rule = failingRule(what, -1, folder, name);
  if (rule == NULL) return 0;
  errno = rule->failure;
  return 1;
}

int fsync(int fd) {
  static int (*next)(int);
  if (next == NULL) next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  if (failsOn("fsync", fd)) return -1;
  return next(fd);
}

int close(int fd) {
  static int (*next)(int);
  if (next == NULL) next = (int (*)(int))dlsym(RTLD_NEXT, "close");
  const struct Rule *rule = failingRule("close", fd, -1, NULL);
  const int result = next(fd);
  if (rule != NULL) {
    errno = rule->failure;
    return -1;
  }
  return result;
}

/* The resolved calls of each wrapped name: pwrite and pwrite64 (fallocate and fallocate64,
 * ftruncate and ftruncate64) each keep their own, and share what makes them fail. */
typedef ssize_t (*PwriteCall)(int, const void *, size_t, off_t);
typedef int (*FallocateCall)(int, int, off_t, off_t);
typedef int (*FtruncateCall)(int, off_t);

/* The full disk of an "extend" rule, once it is reached: its descriptor's file, and its errno. */
static struct {
  int on;
  dev_t device;
  ino_t inode;
  int failure;
} fullDisk;

/* Cuts `count` down to what fits below the end of a file on the full disk; -1 (errno set) for a
 * write that starts at or past it. */
static ssize_t roomOnFullDisk(int fd, size_t count, off_t offset) {
  struct stat info;
  if (fstat(fd, &info) != 0) return (ssize_t)count;
  if (!fullDisk.on) {
    if (offset + (off_t)count <= info.st_size) return (ssize_t)count;
    const struct Rule *rule = failingRule("extend", fd, -1, NULL);
    if (rule == NULL) return (ssize_t)count;
    fullDisk.on = 1;
    fullDisk.device = info.st_dev;
    fullDisk.inode = info.st_ino;
    fullDisk.failure = rule->failure;
  }
  if (info.st_dev != fullDisk.device || info.st_ino != fullDisk.inode) return (ssize_t)count;
  if (offset >= info.st_size) {
    errno = fullDisk.failure;
    return -1;
  }
  if (offset + (off_t)count > info.st_size) count = (size_t)(info.st_size - offset);
  return (ssize_t)count;
}

static ssize_t failingPwrite(PwriteCall next, int fd, const void *buffer, size_t count,
                             off_t offset) {
  if (fd == failNext) {
    failNext = -1;
    errno = failNextError;
    return -1;
  }
  const struct Rule *rule = failingRule("pwrite", fd, -1, NULL);
  if (rule != NULL) {
    if (shortBytes <= 0) {
      errno = rule->failure;
      return -1;
    }
    failNext = fd;
    failNextError = rule->failure;
    if ((size_t)shortBytes < count) count = (size_t)shortBytes;
  }
  const ssize_t room = roomOnFullDisk(fd, count, offset);
  if (room < 0) return -1;
  return next(fd, buffer, (size_t)room, offset);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset) {
  static PwriteCall next;
  if (next == NULL) next = (PwriteCall)dlsym(RTLD_NEXT, "pwrite");
  return failingPwrite(next, fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off_t offset) {
  static PwriteCall next;
  if (next == NULL) next = (PwriteCall)dlsym(RTLD_NEXT, "pwrite64");
  return failingPwrite(next, fd, buffer, count, offset);
}

static int failingFallocate(FallocateCall next, int fd, int mode, off_t offset, off_t length) {
  if (failsOn("fallocate", fd)) return -1;
  return next(fd, mode, offset, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
  static FallocateCall next;
  if (next == NULL) next = (FallocateCall)dlsym(RTLD_NEXT, "fallocate");
  return failingFallocate(next, fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
  static FallocateCall next;
  if (next == NULL) next = (FallocateCall)dlsym(RTLD_NEXT, "fallocate64");
  return failingFallocate(next, fd, mode, offset, length);
}

int ftruncate(int fd, off_t length) {
  static FtruncateCall next;
  if (next == NULL) next = (FtruncateCall)dlsym(RTLD_NEXT, "ftruncate");
  if (failsOn("ftruncate", fd)) return -1;
  return next(fd, length);
}

int ftruncate64(int fd, off_t length) {
  static FtruncateCall next;
  if (next == NULL) next = (FtruncateCall)dlsym(RTLD_NEXT, "ftruncate64");
  if (failsOn("ftruncate", fd)) return -1;
  return next(fd, length);
}

int fchown(int fd, uid_t owner, gid_t group) {
  static int (*next)(int, uid_t, gid_t);
  if (next == NULL) next = (int (*)(int, uid_t, gid_t))dlsym(RTLD_NEXT, "fchown");
  if (failsOn("fchown", fd)) return -1;
  return next(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
  static int (*next)(int, mode_t);
  if (next == NULL) next = (int (*)(int, mode_t))dlsym(RTLD_NEXT, "fchmod");
  if (failsOn("fchmod", fd)) return -1;
  return next(fd, mode);
}

int flock(int fd, int operation) {
  static int (*next)(int, int);
  if (next == NULL) next = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
  if (failsOn("flock", fd)) return -1;
  return next(fd, operation);
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) {
  static int (*next)(int, const char *, int, const char *, int);
  if (next == NULL)
    next = (int (*)(int, const char *, int, const char *, int))dlsym(RTLD_NEXT, "linkat");
  if (failsAt("link", toFolder, to)) return -1;
  return next(fromFolder, from, toFolder, to, flags);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to) {
  static int (*next)(int, const char *, int, const char *);
  if (next == NULL)
    next = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
  if (failsAt("rename", toFolder, to)) return -1;
  return next(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) {
  static int (*next)(int, const char *, int, const char *, unsigned);
  if (next == NULL)
    next = (int (*)(int, const char *, int, const char *, unsigned))dlsym(RTLD_NEXT, "renameat2");
  if ((flags & RENAME_EXCHANGE) != 0 && failsAt("exchange", toFolder, to)) return -1;
  if (failsAt("rename", toFolder, to)) return -1;
  return next(fromFolder, from, toFolder, to, flags);
}

int unlinkat(int folder, const char *name, int flags) {
  static int (*next)(int, const char *, int);
  if (next == NULL) next = (int (*)(int, const char *, int))dlsym(RTLD_NEXT, "unlinkat");
  if (failsAt("unlink", folder, name)) return -1;
  return next(folder, name, flags);
}
