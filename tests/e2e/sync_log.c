/* Preloaded into the program by the end-to-end tests: writes down, in order, each call that
 * makes a file durable or puts it in place, and lets every call through unchanged.
 *
 *   QX_SYNC_LOG=PATH   receives one line per call:
 *                        fsync PATH            (fdatasync too: "fdatasync PATH")
 *                        writeback PATH        (sync_file_range)
 *                        rename FROM TO        (renameat, renameat2; full paths)
 *
 * A file made without a name (O_TMPFILE) goes by "FOLDER/(new)", as in stop_at.c; a folder by
 * its path.
 *
 * Built by the tests at run time: cc -shared -fPIC -o sync_log.so sync_log.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "descriptor_path.h"

static void note(const char *line) {
  const char *log = getenv("QX_SYNC_LOG");
  if (log == NULL) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)write(fd, line, strlen(line));
  close(fd);
}

static void noteFile(const char *what, int fd) {
  char path[4096], line[4096 + 32];
  if (!pathOf(fd, path)) strcpy(path, "?");
  snprintf(line, sizeof line, "%s %s\n", what, path);
  note(line);
}

/* The full path of `name` relative to the folder descriptor `folder`. */
static void pathAt(int folder, const char *name, char *path) {
  char base[4096];
  if (name[0] == '/' || folder == AT_FDCWD || !pathOf(folder, base)) {
    snprintf(path, 8192, "%s", name);
  } else {
    snprintf(path, 8192, "%s/%s", base, name);
  }
}

static void noteRename(int fromFolder, const char *from, int toFolder, const char *to) {
  char fromPath[8192], toPath[8192], line[16384 + 16];
  pathAt(fromFolder, from, fromPath);
  pathAt(toFolder, to, toPath);
  snprintf(line, sizeof line, "rename %s %s\n", fromPath, toPath);
  note(line);
}

int fsync(int fd) {
  static int (*next)(int);
  if (next == NULL) next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  noteFile("fsync", fd);
  return next(fd);
}

int fdatasync(int fd) {
  static int (*next)(int);
  if (next == NULL) next = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  noteFile("fdatasync", fd);
  return next(fd);
}

int sync_file_range(int fd, off_t offset, off_t count, unsigned int flags) {
  static int (*next)(int, off_t, off_t, unsigned int);
  if (next == NULL)
    next = (int (*)(int, off_t, off_t, unsigned int))dlsym(RTLD_NEXT, "sync_file_range");
  noteFile("writeback", fd);
  return next(fd, offset, count, flags);
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to) {
  static int (*next)(int, const char *, int, const char *);
  if (next == NULL)
    next = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
  const int result = next(fromFolder, from, toFolder, to);
  if (result == 0) noteRename(fromFolder, from, toFolder, to);
  return result;
}

int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned int flags) {
  static int (*next)(int, const char *, int, const char *, unsigned int);
  if (next == NULL) {
    next =
        (int (*)(int, const char *, int, const char *, unsigned int))dlsym(RTLD_NEXT, "renameat2");
  }
  const int result = next(fromFolder, from, toFolder, to, flags);
  if (result == 0) noteRename(fromFolder, from, toFolder, to);
  return result;
}
