/*
 * Throws numbered errors as RunError and maps their numbers to fixed names.
 */
#include "run/run_error.h"

namespace run {

// Signal is set to 0, which tells a numbered error from a stop, where the number is 0 instead.
void raiseError(int number) { throw RunError{number, 0}; }

// The views returned point at string literals, so they stay valid for the whole program.
std::string_view errorName(int number) {
  switch (number) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 14: return "Out of string space";
    case 25: return "Disk write fault";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Disk failure";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 64: return "Bad file name";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Drive not ready";
    case 72: return "Disk medium not recognised";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    // An unlisted number, such as the 0 of a stop, gives an empty view.
    default: return "";
  }
}

}  // namespace run
