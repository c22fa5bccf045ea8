#include "console/standard_streams.h"

#include <unistd.h>

#include <cerrno>

#include "console/standard_streams.h"
#include "files/host_errors.h"
#include "text/run_error.h"
#include "text/stop_request.h"

namespace console {

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      if (text::stopSignal() != 0) return false;
      continue;
    }
    if (written < 0) {
      text::raiseError(files::errorForWrite(errno),
                       {.hostError = errno, .path = text::kStandardOutput});
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace console
