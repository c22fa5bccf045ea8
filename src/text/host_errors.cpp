#include "text/host_errors.h"

#include "text/run_error.h"

namespace text {

void raiseWriteFailure(int hostError, std::string_view path) {
  // The errno goes along with the number because the number alone loses detail: ENOSPC, EDQUOT and
  // EFBIG all become 61.
  raiseError(errorForWrite(hostError), {.hostError = hostError, .path = path});
}

}  // namespace text
