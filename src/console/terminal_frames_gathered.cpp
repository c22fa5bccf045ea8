// The side of terminal_frames.h for a program that links the terminal library into itself: the
// link routes every call of write() in the program's own code and in the library's through
// __wrap_write (-Wl,--wrap=write), which keeps what goes to standard output while a frame is
// open and hands everything else to the C library's write() at once. Signals wait while a frame
// is open: a handler that writes (the library's own for a stop from the keyboard restores the
// terminal) then finds the frame sent, and never meets the pieces half kept.
#include <signal.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <string>

#include "console/terminal_frames.h"

extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);

namespace console {
namespace {

bool gathering = false;
sigset_t maskBefore;
std::string& gathered() {
  static std::string pieces;
  return pieces;
}

}  // namespace

bool framesGathered() { return true; }

TerminalFrame::TerminalFrame() {
  assert(!gathering);
  sigset_t all;
  (void)sigfillset(&all);
  (void)pthread_sigmask(SIG_BLOCK, &all, &maskBefore);
  gathering = true;
}

TerminalFrame::~TerminalFrame() {
  gathering = false;
  std::string& pieces = gathered();
  size_t sent = 0;
  while (sent < pieces.size()) {
    const ssize_t count = __real_write(STDOUT_FILENO, pieces.data() + sent, pieces.size() - sent);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    sent += static_cast<size_t>(count);
  }
  pieces.clear();
  (void)pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
}

}  // namespace console

extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
  if (!console::gathering || fd != STDOUT_FILENO) return __real_write(fd, bytes, count);
  console::gathered().append(static_cast<const char*>(bytes), count);
  return static_cast<ssize_t>(count);
}
