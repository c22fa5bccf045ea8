#include "console/terminal_frames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace console {
namespace {

// Standard output on a pipe for as long as it lives (what the test framework prints waits until
// it is gone); what reached the pipe is read from it.
class PipedOutput {
 public:
  PipedOutput() {
    (void)std::fflush(stdout);
    if (pipe2(ends_, O_CLOEXEC) != 0) std::abort();
    saved_ = dup(STDOUT_FILENO);
    if (saved_ < 0 || dup2(ends_[1], STDOUT_FILENO) != STDOUT_FILENO) std::abort();
  }
  ~PipedOutput() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(ends_[0]);
    close(ends_[1]);
  }
  PipedOutput(const PipedOutput&) = delete;
  PipedOutput& operator=(const PipedOutput&) = delete;
  int waiting() const {
    int bytes = 0;
    return ioctl(ends_[0], FIONREAD, &bytes) == 0 ? bytes : -1;
  }
  // What the pipe holds now.
  std::string readOnce() const {
    if (waiting() <= 0) return {};
    char bytes[4096];
    const ssize_t count = read(ends_[0], bytes, sizeof bytes);
    return count > 0 ? std::string(bytes, static_cast<size_t>(count)) : std::string();
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
};

bool send(std::string_view text) {
  return write(STDOUT_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// What the pipe showed at each step of a frame of three pieces between two lone writes.
struct Seen {
  bool allSent = true;
  std::string before;  // read right after the first lone write
  int waitingWithin = 0;
  int waitingAfter = 0;
  std::string frame;  // what the pipe held after the frame
  std::string after;  // read right after the last lone write
};

Seen watchOneFrame() {
  const PipedOutput output;
  Seen seen;
  seen.allSent &= send("before ");
  seen.before = output.readOnce();
  {
    const TerminalFrame frame;
    seen.allSent &= send("\x1b[5;26H") && send("Welcome") && send("\x1b[6;38H");
    seen.allSent &= write(STDERR_FILENO, "", 0) == 0;  // standard error is not the frame's
    seen.waitingWithin = output.waiting();
  }
  seen.waitingAfter = output.waiting();
  seen.frame = output.readOnce();
  seen.allSent &= send("after");
  seen.after = output.readOnce();
  return seen;
}

// Built with the terminal library linked in (the default), a frame's pieces wait for its end and
// go out as one write; built against the shared library they go out as they come. Either way the
// bytes are the pieces' in their order, and nothing outside a frame is held.
TEST(TerminalFrame, AFramesPiecesGoOutTogetherAtItsEnd) {
  const Seen seen = watchOneFrame();
  EXPECT_TRUE(seen.allSent);
  EXPECT_EQ("before ", seen.before);
  EXPECT_EQ(framesGathered() ? 0 : 21, seen.waitingWithin);
  EXPECT_EQ(21, seen.waitingAfter);
  EXPECT_EQ("\x1b[5;26HWelcome\x1b[6;38H", seen.frame);
  EXPECT_EQ("after", seen.after);
}

}  // namespace
}  // namespace console
