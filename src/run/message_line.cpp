#include "run/message_line.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "run/configuration.h"
#include "text/file_names.h"
#include "text/program_name.h"

namespace run {
namespace {

static_assert(text::kMaxTextLength - 1 == 32766, "the words for 5 name the longest line");

// Words for the numbers whose raiser names no host error and gives no reason, as the manual
// page describes each. Numbers whose words depend on what the path names are handled apart.
struct NumberWords {
  int number;
  const char* words;
};
constexpr NumberWords kNumberWords[] = {
    {text::kIllegalFunctionCall, "a line longer than 32766 bytes"},
    {text::kOverflow, "an area number outside -32768 to 32767"},
    {text::kDivisionByZero, "division by zero"},
    {text::kTypeMismatch, "an area number with a type mark that does not fit it"},
    {text::kOutOfStringSpace, "out of memory for texts"},
    {text::kDiskWriteFault, "the disk reported a write fault"},
    {text::kBadFileNameOrNumber, "empty path"},
    {text::kFileNotFound, "not found"},
    {text::kBadFileMode, "bad file mode"},
    {text::kFileAlreadyOpen, "already open"},
    {text::kDiskFailure, "the disk failed"},
    {text::kDiskFull, "the disk is full"},
    {text::kInputPastEnd, "ends too soon"},
    {text::kTooManyFiles, "no file can be made"},
    {text::kDeviceUnavailable, "not a regular file"},
    {text::kPermissionDenied, "locked, busy or read-only"},
    {text::kDriveNotReady, "the drive is not ready"},
    {text::kDiskMediumNotRecognised, "the disk medium is not recognised"},
    {text::kPathFileAccessError, "access refused"},
    {text::kPathNotFound, "a folder on the path does not exist"},
};

// strerror's words in the C locale, whatever locale the process runs in: the rest of the line
// is in English too.
std::string hostWords(int hostError) {
  const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (plain == static_cast<locale_t>(0)) return std::strerror(hostError);
  std::string words = strerror_l(hostError, plain);
  freelocale(plain);
  return words;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// 68: what the path names instead of a file.
std::string deviceWords(const std::string& path) {
  if (text::isDeviceName(path)) return "names a device";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "not a regular file";
  if (S_ISFIFO(info.st_mode)) return "is a FIFO";
  if (S_ISSOCK(info.st_mode)) return "is a socket";
  if (S_ISCHR(info.st_mode)) return "is a character device";
  if (S_ISBLK(info.st_mode)) return "is a block device";
  return "not a regular file";
}

// 75 without a host error: a directory, or a file the run reads named as a bulletin.
std::string refusedWords(const std::string& path, const analysis::RunConfig& config) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return hostWords(EISDIR);
  if (sameFile(path, config.logPath)) return "is the log, which a bulletin never replaces";
  if (sameFile(path, kConfigurationFile)) {
    return "is qxvorn.cfg, which a bulletin never replaces";
  }
  return "access refused";
}

std::string numberWords(int number, const std::string& path, const analysis::RunConfig& config) {
  switch (number) {
    case text::kBadFileName:
      if (text::holdsRefusedCharacter(path)) {
        return "a file name may not hold \"*\", \"?\" or a control character";
      }
      return hostWords(ENAMETOOLONG);  // a component longer than the host allows
    case text::kDeviceUnavailable:
      return deviceWords(path);
    case text::kPathFileAccessError:
      return refusedWords(path, config);
    case text::kInputPastEnd:
      // qxvorn.cfg gives a reason of its own: the log is the other file read.
      if (path == config.logPath) return "fewer than 3 lines";
      break;
    default:
      break;
  }
  for (const NumberWords& entry : kNumberWords) {
    if (entry.number == number) return entry.words;
  }
  return "error " + std::to_string(number);
}

// The line of qxvorn.cfg with the empty path an open was asked for: the paths are opened in
// the order of their lines, so the first empty one is it. 0 when none is empty.
int64_t emptyPathLine(const analysis::RunConfig& config) {
  const text::Text* paths[] = {&config.logPath, &config.areaReportPath, &config.rankedReportPath};
  for (int64_t line = 1; line <= 3; ++line) {
    if (paths[line - 1]->empty()) return line;
  }
  return 0;
}

// The length of the well-formed UTF-8 sequence of a printable character at the start of
// `bytes`, or 0.
size_t printableUtf8Length(std::string_view bytes) {
  const auto byte = [&bytes](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0u) != 0x80u) return 0;
    code = code << 6 | (byte(k) & 0x3Fu);
  }
  const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < shortest[length] || code > 0x10FFFF) return 0;  // overlong, or past Unicode
  if (code >= 0xD800 && code <= 0xDFFF) return 0;            // surrogates
  if (code <= 0x9F) return 0;                                // C1 controls
  return length;
}

}  // namespace

std::string shownText(std::string_view bytes, bool utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  size_t at = 0;
  while (at < bytes.size()) {
    const auto code = static_cast<unsigned char>(bytes[at]);
    if (code >= 0x20 && code < 0x7F) {
      shown += static_cast<char>(code);
      at += 1;
      continue;
    }
    if (const size_t length = utf8 ? printableUtf8Length(bytes.substr(at)) : 0; length > 0) {
      shown += bytes.substr(at, length);
      at += length;
      continue;
    }
    shown += "\\x";
    shown += kHex[code >> 4];
    shown += kHex[code & 15];
    at += 1;
  }
  return shown;
}

std::string messageLine(const text::RunError& error, const analysis::RunState& state, bool utf8) {
  std::string path = state.channels.lastOpenedPath;
  int64_t line = error.line;
  std::string reason = error.reason;
  if (error.number == text::kBadFileNameOrNumber && path.empty() && line == 0) {
    if (const int64_t empty = emptyPathLine(state.config); empty != 0) {
      path = kConfigurationFile;
      line = empty;
    }
  }
  if (reason.empty()) {
    reason = error.hostError != 0 ? hostWords(error.hostError)
                                  : numberWords(error.number, path, state.config);
  }
  std::string message = text::kProgramPrefix;
  if (!path.empty()) {
    message += shownText(path, utf8);
    if (line > 0) message += ", line " + std::to_string(line);
    message += ": ";
  }
  return message + shownText(reason, utf8);
}

bool environmentUsesUtf8() {
  const locale_t chosen = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (chosen == static_cast<locale_t>(0)) return false;
  const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, chosen), "UTF-8") == 0;
  freelocale(chosen);
  return utf8;
}

}  // namespace run
