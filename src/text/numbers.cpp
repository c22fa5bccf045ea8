#include "text/numbers.h"

#include <new>

#include "run/run_error.h"

namespace text {

Text renderInt(int64_t value) {
  // The magnitude in unsigned arithmetic, so that the most negative value has one too.
  const uint64_t magnitude =
      value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[24];
  char* end = digits + sizeof digits;
  char* first = end;
  uint64_t rest = magnitude;
  do {
    *--first = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  *--first = value < 0 ? '-' : ' ';
  try {
    return Text(first, end);
  } catch (const std::bad_alloc&) {
    run::raiseError(14);
  }
}

}  // namespace text
