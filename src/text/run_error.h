// A numbered error ends the run; the error trap is the only place that catches it. The numbers
// are the catalogue every layer raises from, each under a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// The catalogue: every number the system raises, named after its catalogue entry.
inline constexpr int kIllegalFunctionCall = 5;  // also a log line too long to read
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;  // an allocation refused anywhere
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDiskWriteFault = 25;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDiskFailure = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDriveNotReady = 71;
inline constexpr int kDiskMediumNotRecognised = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;

// The names an error gives the standard streams in place of a path.
inline constexpr char kStandardInput[] = "standard input";
inline constexpr char kStandardOutput[] = "standard output";

// The error that ends the run. `number` is a catalogue number; a stop requested by a signal
// carries number 0 and the signal in `signal`. The rest says more for the operator where the
// raiser knows it: the host's errno, the file concerned (its path as it was asked for), the line
// of that file (counted from 1), or a reason in words.
struct RunError {
  int number = 0;
  int signal = 0;
  int hostError = 0;
  std::string path;
  int64_t line = 0;
  std::string reason;
  // What the failure left of the files written with the one it names, told after the reason
  // ("areas.bbs was replaced, ranked.bbs was not"); mostly empty.
  std::string outcome;
};

// What a raiser knows of a failure besides its number; everything is optional.
struct ErrorDetails {
  int hostError = 0;
  std::string_view path = {};
  int64_t line = 0;
  std::string reason = {};
  int signal = 0;
};

// The one builder of a RunError.
RunError makeError(int number, ErrorDetails details = {});

// Raises error `number`: abandons the work in progress and hands the error to the trap.
[[noreturn]] void raiseError(int number, ErrorDetails details = {});
// Raises an error built before, one that was held back while the work went on.
[[noreturn]] void raiseError(RunError error);

}  // namespace text
