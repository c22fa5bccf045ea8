#include "console/standard_streams.h"

#include <windows.h>

#include <algorithm>

#include "console/standard_streams.h"
#include "files/host_errors.h"
#include "text/run_error.h"
#include "text/stop_request.h"

// A console is what GetConsoleMode accepts: the C runtime's isatty takes any character device
// for one, NUL among them.

namespace console {
namespace {

bool isConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

bool standardOutputIsTerminal() { return isConsole(STD_OUTPUT_HANDLE); }

bool standardErrorIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

bool writeStandardOutput(std::string_view bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  while (!bytes.empty()) {
    // A stop on Windows interrupts no write: it is seen between the pieces.
    if (text::stopSignal() != 0) return false;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (WriteFile(output, bytes.data(), piece, &written, nullptr) == 0) {
      const int code = static_cast<int>(GetLastError());
      text::raiseError(files::errorForWrite(code),
                       {.hostError = code, .path = text::kStandardOutput});
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace console
