#include "run/message_line.h"

#include <string>

#include "run/host_words.h"
#include "text/program_name.h"
#include "text/text_ops.h"

namespace run {
namespace {

// Words for the numbers whose raiser names no host error and gives no reason, as the manual
// page describes each.
struct NumberWords {
  int number;
  const char* words;
};
constexpr NumberWords kNumberWords[] = {
    {text::kOverflow, "an area number outside -32768 to 32767"},
    {text::kOutOfMemory, "out of memory"},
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

std::string numberWords(int number) {
  if (number == text::kIllegalFunctionCall) {
    return "a line longer than " + std::to_string(text::kMaxLineLength) + " bytes";
  }
  if (number == text::kBadFileName) return nameTooLongWords();
  for (const NumberWords& entry : kNumberWords) {
    if (entry.number == number) return entry.words;
  }
  return "error " + std::to_string(number);
}

// Whether `code` is a format character or a separator that shows nothing of itself: a byte order
// mark or zero-width space at the start of a name would make two paths look alike, and the marks
// that turn text around could make a line read as something else.
bool isInvisible(uint32_t code) {
  struct Range {
    uint32_t first;
    uint32_t last;
  };
  static constexpr Range kInvisible[] = {
      {0x00AD, 0x00AD},   {0x061C, 0x061C},   {0x180E, 0x180E},   {0x200B, 0x200F},
      {0x2028, 0x202E},   {0x2060, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
      {0x110BD, 0x110BD}, {0x1D173, 0x1D17A}, {0xE0000, 0xE007F},
  };
  for (const Range& range : kInvisible) {
    if (code >= range.first && code <= range.last) return true;
  }
  return false;
}

// The length of the well-formed UTF-8 sequence of a printable character at the start of
// `bytes`, or 0.
size_t printableUtf8Length(std::string_view bytes) {
  uint32_t code = 0;
  const size_t length = utf8SequenceLength(bytes, &code);
  if (length == 0 || code <= 0x9F || isInvisible(code)) return 0;  // C1 controls, invisible
  return length;
}

}  // namespace

size_t utf8SequenceLength(std::string_view bytes, uint32_t* code) {
  if (bytes.empty()) return 0;
  const auto byte = [&bytes](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  uint32_t value = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0u) != 0x80u) return 0;
    value = value << 6 | (byte(k) & 0x3Fu);
  }
  const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < shortest[length] || value > 0x10FFFF) return 0;  // overlong, or past Unicode
  if (value >= 0xD800 && value <= 0xDFFF) return 0;            // surrogates
  *code = value;
  return length;
}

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

std::string pathFrom(std::string_view folder, std::string_view path) {
  if (folder.empty() || path.empty() || path.front() == '/') return std::string(path);
  std::string joined(folder);
  if (joined.back() != '/') joined += '/';
  return joined + std::string(path);
}

std::string messageWords(const text::RunError& error, bool utf8) {
  std::string reason = error.reason;
  if (reason.empty()) {
    reason = error.hostError != 0 ? hostWords(error.hostError) : numberWords(error.number);
  }
  if (!error.outcome.empty()) reason += "; " + error.outcome;
  return shownText(reason, utf8);
}

std::string messageLine(const text::RunError& error, bool utf8) {
  std::string message = text::kProgramPrefix;
  if (!error.path.empty()) {
    message += shownText(error.path, utf8);
    if (error.line > 0) message += ":" + std::to_string(error.line);
    message += ": ";
  }
  return message + messageWords(error, utf8);
}

}  // namespace run
