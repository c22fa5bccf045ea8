/* What the preloaded helpers (fail_at.c, stop_at.c) share: the path a descriptor stands for, and
 * whether a path ends in the suffix their setting names. Included by each; built with it. */
#ifndef QX_DESCRIPTOR_PATH_H
#define QX_DESCRIPTOR_PATH_H

#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

/* The path of descriptor fd into path (of 4096 bytes); an unnamed file (O_TMPFILE) reads
 * "FOLDER/(new)", even once it has been given a name. 0 when the descriptor names nothing. */
static int pathOf(int fd, char *path) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, 4096 - 16);
  if (length < 0) return 0;
  path[length] = '\0';
  char *slash = strrchr(path, '/');
  const char *deleted = " (deleted)";
  if (slash != NULL && slash[1] == '#' && (size_t)length > strlen(deleted) &&
      strcmp(path + length - strlen(deleted), deleted) == 0) {
    strcpy(slash + 1, "(new)");
  }
  return 1;
}

/* Whether `path` ends in `suffix`. */
static int endsIn(const char *path, const char *suffix) {
  const size_t length = strlen(path), want = strlen(suffix);
  return length >= want && strcmp(path + length - want, suffix) == 0;
}

/* Whether descriptor fd, past the standard three, stands for a path ending in `suffix`. */
static int descriptorEndsIn(int fd, const char *suffix) {
  if (fd <= 2) return 0;
  char path[4096];
  return pathOf(fd, path) && endsIn(path, suffix);
}

#endif
