// parseNumber over arbitrary texts, compared with the plain model: the error raised (6 or 13
// only), and the value, which must be the double nearest the decimal value at any length (the
// parse rounds correctly, not only for the three-byte texts a run parses). A result is never
// NaN or infinite, and minus 0 only where a tiny negative value underflows.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "reference_number.h"
#include "text/numbers.h"
#include "text/run_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fuzz::ModelNumber expected = fuzz::modelParseNumber(text);
  int error = 0;
  double value = 0;
  try {
    value = text::parseNumber(text);
  } catch (const text::RunError& raised) {
    error = raised.number;
  }
  FUZZ_CHECK(error == 0 || error == 6 || error == 13, "parseNumber raised %d", error);
  if (!expected.errorOpen) {
    FUZZ_CHECK(error == expected.error || error == expected.otherError,
               "parseNumber raised %d where %d is due (value %.17g)", error, expected.error, value);
  }
  if (error != 0) return 0;
  FUZZ_CHECK(std::isfinite(value), "parseNumber gave %g", value);
  if (expected.valueOpen || expected.error != 0) return 0;
  FUZZ_CHECK(!(value == 0 && std::signbit(value)), "parseNumber gave minus 0");
  FUZZ_CHECK(value == expected.value, "parseNumber gave %.17g, the nearest double is %.17g", value,
             expected.value);
  return 0;
}
