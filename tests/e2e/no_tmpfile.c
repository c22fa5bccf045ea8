/* Preloaded into the program by the end-to-end tests: a file system without unnamed files. Every
 * openat() asking for O_TMPFILE fails with EOPNOTSUPP, as the kernel answers for a file system
 * that does not make them; everything else goes through unchanged.
 *
 * Built by the tests at run time: cc -shared -fPIC -o no_tmpfile.so no_tmpfile.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/types.h>

static int refused(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

int openat(int folder, const char *path, int flags, ...) {
  static int (*next)(int, const char *, int, mode_t);
  if (next == NULL) next = (int (*)(int, const char *, int, mode_t))dlsym(RTLD_NEXT, "openat");
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & O_CREAT) || refused(flags) ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  if (refused(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return next(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & O_CREAT) || refused(flags) ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  return openat(folder, path, flags, mode);
}
