/* Preloaded into the program by the end-to-end tests: makes one chosen call on one chosen file
 * fail, as a failing disk or file system would, and lets everything else through unchanged.
 *
 *   QX_FAIL_AT="CALL N NAME ERRNO"  the N-th CALL on a descriptor whose path ends in NAME fails
 *                                   with the errno number ERRNO. CALL is one of fsync, close
 *                                   (the file is closed all the same, as the kernel does),
 *                                   pwrite, fallocate, fchown or flock.
 *   QX_FAIL_BYTES=B                 for pwrite: the N-th call writes its first B bytes and
 *                                   returns short, and the next pwrite on it fails with ERRNO.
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
#include <sys/types.h>
#include <unistd.h>

#include "descriptor_path.h"

static char call[16];
static long wanted;
static char suffix[4096];
static int failure;
static long seen;
static int armed;
static long shortBytes;
static int failNext = -1; /* the descriptor whose next pwrite fails, after a short one */

__attribute__((constructor)) static void setup(void) {
  const char *setting = getenv("QX_FAIL_AT");
  if (setting != NULL &&
      sscanf(setting, "%15s %ld %4095s %d", call, &wanted, suffix, &failure) == 4) {
    armed = 1;
  }
  const char *bytes = getenv("QX_FAIL_BYTES");
  if (bytes != NULL) shortBytes = atol(bytes);
}

static int names(int fd) { return descriptorEndsIn(fd, suffix); }

/* Whether this CALL on fd is the one that fails. */
static int failsHere(const char *what, int fd) {
  if (!armed || strcmp(call, what) != 0 || !names(fd) || ++seen != wanted) return 0;
  armed = 0;
  return 1;
}

int fsync(int fd) {
  static int (*next)(int);
  if (next == NULL) next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  if (failsHere("fsync", fd)) {
    errno = failure;
    return -1;
  }
  return next(fd);
}

int close(int fd) {
  static int (*next)(int);
  if (next == NULL) next = (int (*)(int))dlsym(RTLD_NEXT, "close");
  const int fails = failsHere("close", fd);
  const int result = next(fd);
  if (fails) {
    errno = failure;
    return -1;
  }
  return result;
}

/* The resolved calls of each wrapped name: pwrite and pwrite64 (fallocate and fallocate64) each
 * keep their own, and share what makes them fail. */
typedef ssize_t (*PwriteCall)(int, const void *, size_t, off_t);
typedef int (*FallocateCall)(int, int, off_t, off_t);

static ssize_t failingPwrite(PwriteCall next, int fd, const void *buffer, size_t count,
                             off_t offset) {
  if (fd == failNext) {
    failNext = -1;
    errno = failure;
    return -1;
  }
  if (failsHere("pwrite", fd)) {
    if (shortBytes <= 0) {
      errno = failure;
      return -1;
    }
    failNext = fd;
    if ((size_t)shortBytes < count) count = (size_t)shortBytes;
  }
  return next(fd, buffer, count, offset);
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
  if (failsHere("fallocate", fd)) {
    errno = failure;
    return -1;
  }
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

int fchown(int fd, uid_t owner, gid_t group) {
  static int (*next)(int, uid_t, gid_t);
  if (next == NULL) next = (int (*)(int, uid_t, gid_t))dlsym(RTLD_NEXT, "fchown");
  if (failsHere("fchown", fd)) {
    errno = failure;
    return -1;
  }
  return next(fd, owner, group);
}

int flock(int fd, int operation) {
  static int (*next)(int, int);
  if (next == NULL) next = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
  if (failsHere("flock", fd)) {
    errno = failure;
    return -1;
  }
  return next(fd, operation);
}
