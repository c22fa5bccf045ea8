#include "files/host_errors.h"

#include "text/run_error.h"

namespace files {

void raiseWriteFailure(int hostError, std::string_view path) {
  text::raiseError(errorForWrite(hostError), {.hostError = hostError, .path = path});
}

}  // namespace files
