/* Preloaded into the program by the end-to-end tests: stops it (SIGSTOP) at one chosen point of
 * its file traffic, so that a test can act on a process that stands still in a known phase (queue
 * a signal, lower its file-size limit), and then lets it go on unchanged.
 *
 *   QX_STOP_AT="read N NAME"   just before the N-th read() of a file whose path ends in NAME
 *   QX_STOP_AT="reread N NAME" the same, counting only the reads after its first close (the
 *                              second pass over a file read twice)
 *   QX_STOP_AT="write N NAME"  just before the N-th write() to such a file
 *   QX_STOP_AT="close N NAME"  just after the N-th close() of such a file
 *   QX_STOP_AT="truncate N NAME" just before the N-th ftruncate() of such a file
 *   QX_STOP_AT="link N NAME"   just after the N-th linkat() that gives a file a path ending in NAME
 *   QX_STOP_AT="rename N NAME" just after the N-th renameat() or renameat2() onto a path ending
 *                              in NAME that succeeded
 *   QX_STOP_MARK=PATH          receives "PID BYTES" right before the stop (BYTES: the size of the
 *                              read or write about to be made, 0 after the other events)
 *   QX_STOP_AGAIN=K            stops at the K events that follow the N-th too, each in turn
 *
 * A file made without a name (O_TMPFILE) goes by "FOLDER/(new)" on its descriptor, even once it
 * has been given one: "write 1 /(new)" is the first write to any such file.
 *
 * Built by the tests at run time: cc -shared -fPIC -o stop_at.so stop_at.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "descriptor_path.h"

static char event[16];
static long wanted;
static char suffix[4096];
static long seen;
static int armed;
static int closedOnce;
static long again;

__attribute__((constructor)) static void setup(void) {
  const char *setting = getenv("QX_STOP_AT");
  if (setting != NULL && sscanf(setting, "%15s %ld %4095s", event, &wanted, suffix) == 3) armed = 1;
  const char *more = getenv("QX_STOP_AGAIN");
  if (more != NULL) again = atol(more);
}

static int names(int fd) { return descriptorEndsIn(fd, suffix); }

/* Whether the path `name`, relative to the folder descriptor `folder`, ends in the suffix. */
static int namesAt(int folder, const char *name) {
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

static int watchedEvent(const char *what) {
  if (!armed) return 0;
  if (strcmp(what, "read") == 0 && strcmp(event, "reread") == 0) return closedOnce;
  return strcmp(event, what) == 0;
}

static int watched(const char *what, int fd) { return watchedEvent(what) && names(fd); }

static void stop(size_t bytes) {
  if (again > 0) {
    again -= 1;
    wanted += 1;
  } else {
    armed = 0;
  }
  const char *mark = getenv("QX_STOP_MARK");
  if (mark != NULL) {
    char partial[4200];
    snprintf(partial, sizeof partial, "%s.part", mark);
    FILE *file = fopen(partial, "w");
    if (file != NULL) {
      fprintf(file, "%ld %zu\n", (long)getpid(), bytes);
      fclose(file);
      rename(partial, mark);
    }
  }
  raise(SIGSTOP);
}

ssize_t read(int fd, void *buffer, size_t count) {
  static ssize_t (*next)(int, void *, size_t);
  if (next == NULL) next = (ssize_t(*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
  if (watched("read", fd) && ++seen == wanted) stop(count);
  return next(fd, buffer, count);
}

ssize_t write(int fd, const void *buffer, size_t count) {
  static ssize_t (*next)(int, const void *, size_t);
  if (next == NULL) next = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  if (watched("write", fd) && ++seen == wanted) stop(count);
  return next(fd, buffer, count);
}

int close(int fd) {
  static int (*next)(int);
  if (next == NULL) next = (int (*)(int))dlsym(RTLD_NEXT, "close");
  const int matches = watched("close", fd) && ++seen == wanted;
  if (armed && !closedOnce && strcmp(event, "reread") == 0 && names(fd)) closedOnce = 1;
  const int result = next(fd);
  if (matches) stop(0);
  return result;
}

/* ftruncate and ftruncate64 each keep their own resolved call. */
int ftruncate(int fd, off_t length) {
  static int (*next)(int, off_t);
  if (next == NULL) next = (int (*)(int, off_t))dlsym(RTLD_NEXT, "ftruncate");
  if (watched("truncate", fd) && ++seen == wanted) stop(0);
  return next(fd, length);
}

int ftruncate64(int fd, off_t length) {
  static int (*next)(int, off_t);
  if (next == NULL) next = (int (*)(int, off_t))dlsym(RTLD_NEXT, "ftruncate64");
  if (watched("truncate", fd) && ++seen == wanted) stop(0);
  return next(fd, length);
}

int linkat(int fromFolder, const char *from, int toFolder, const char *to, int flags) {
  static int (*next)(int, const char *, int, const char *, int);
  if (next == NULL)
    next = (int (*)(int, const char *, int, const char *, int))dlsym(RTLD_NEXT, "linkat");
  const int result = next(fromFolder, from, toFolder, to, flags);
  if (watchedEvent("link") && namesAt(toFolder, to) && ++seen == wanted) stop(0);
  return result;
}

/* An exchange of names (renameat2) counts as a rename onto its second name. */
int renameat2(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) {
  static int (*next)(int, const char *, int, const char *, unsigned);
  if (next == NULL)
    next = (int (*)(int, const char *, int, const char *, unsigned))dlsym(RTLD_NEXT, "renameat2");
  const int result = next(fromFolder, from, toFolder, to, flags);
  if (result == 0 && watchedEvent("rename") && namesAt(toFolder, to) && ++seen == wanted) stop(0);
  return result;
}

int renameat(int fromFolder, const char *from, int toFolder, const char *to) {
  static int (*next)(int, const char *, int, const char *);
  if (next == NULL)
    next = (int (*)(int, const char *, int, const char *))dlsym(RTLD_NEXT, "renameat");
  const int result = next(fromFolder, from, toFolder, to);
  if (watchedEvent("rename") && namesAt(toFolder, to) && ++seen == wanted) stop(0);
  return result;
}
