// Runs a test's action in a child process of its own (POSIX): for stop requests and signal
// handlers that must not outlive the test, and for refused access tried as user nobody.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace support {

// Runs `action` in a forked child and returns its exit code (-1 when it did not exit). With
// `asNobody` the child first becomes user nobody when the tests run as root, so that refused
// access is refused to root as well. Signal handlers and stop requests stay in the child.
inline int inChild(const std::function<int()>& action, bool asNobody = false) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (asNobody && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(200);
    }
    _exit(action() & 0xff);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace support
