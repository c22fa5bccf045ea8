#include "run/board_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/log_findings.h"
#include "analysis/log_read.h"
#include "analysis/run_state.h"
#include "analysis/shares.h"
#include "console/plain_console.h"
#include "run/check_json.h"
#include "run/configuration.h"
#include "run/error_trap.h"
#include "run/message_line.h"
#include "run/run_analysis.h"
#include "run/signals.h"
#include "text/channels.h"
#include "text/file_names.h"
#include "text/host_errors.h"
#include "text/run_error.h"
#include "text/text_ops.h"

namespace run {
namespace {

constexpr int kChannel = analysis::kFileChannel;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The findings written as they are found, each naming its file from where the command was
// typed.
class Findings {
 public:
  // In the JSON form the findings are kept for the object, the paths and the words in UTF-8.
  Findings(std::FILE* out, const analysis::RunState* state, CheckForm form)
      : out_(out),
        state_(state),
        utf8_(form == CheckForm::json || environmentUsesUtf8()),
        json_(form == CheckForm::json) {}

  // FILE:LINE: warning: TEXT (no LINE when `line` is 0); `text` is shown as the message line
  // shows a reason.
  void warn(std::string_view file, int64_t line, std::string_view text) {
    count_ += 1;
    if (json_) {
      report_.findings.push_back({shownPath(file), line, std::string(text)});
      return;
    }
    std::string finding = shownPath(file);
    if (line > 0) finding += ":" + std::to_string(line);
    write(finding + ": warning: " + std::string(text) + "\n");
  }
  // A line of the findings' form; the JSON form has none.
  void write(const std::string& text) {
    if (!json_) writeOut(text);
  }
  void writeOut(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) raiseWriteFailure();
  }
  bool json() const { return json_; }
  CheckReport* report() { return &report_; }
  void finish() {
    if (std::fflush(out_) != 0) raiseWriteFailure();
  }
  // Bytes of a file as the message line shows them.
  std::string shown(std::string_view bytes) const { return shownText(bytes, utf8_); }
  std::string shownPath(std::string_view path) const {
    return shown(pathFrom(state_->folderAsTyped, path));
  }
  int count() const { return count_; }

 private:
  [[noreturn]] static void raiseWriteFailure() {
    // Saved before anything else is called, since later calls may change errno.
    const int failure = errno;
    text::raiseError(text::errorForWrite(failure),
                     {.hostError = failure, .path = text::kStandardOutput});
  }

  std::FILE* out_;
  const analysis::RunState* state_;
  bool utf8_;
  bool json_;
  CheckReport report_;
  int count_ = 0;
};

// Whether `bytes` holds a multi-byte UTF-8 sequence and is well-formed UTF-8 throughout.
bool isMultiByteUtf8(std::string_view bytes) {
  // Plain ASCII leaves this false, as such a name reads the same in UTF-8 and code page 437. The
  // bytes C3 A9 are one sequence of two and give true; a lone 82, an accented letter in code page
  // 437, is malformed and gives false at once.
  bool multiByte = false;
  for (size_t at = 0; at < bytes.size();) {
    uint32_t code = 0;
    const size_t length = utf8SequenceLength(bytes.substr(at), &code);
    if (length == 0) return false;
    multiByte = multiByte || length > 1;
    at += length;
  }
  return multiByte;
}

// "1 NUL byte", "2 NUL bytes".
std::string counted(int64_t count, std::string_view one, std::string_view many) {
  return groupedNumber(count) + " " + std::string(count == 1 ? one : many);
}

std::string quoted(const Findings& findings, std::string_view bytes) {
  return "\"" + findings.shown(bytes) + "\"";
}

// What line `number` of qxvorn.cfg is for, once read: one of the paths or an area.
std::string lineRole(int64_t number, int64_t area) {
  switch (number) {
    case 1:
      return "the log's path";
    case 2:
      return "the path of the bulletin in configuration order";
    case 3:
      return "the path of the ranked bulletin";
    default:
      return "the name of area " + std::to_string(area);
  }
}

// A control byte in a path, which a run refuses (64): the byte, with a word for a tab, and
// where it stands when it ends the path, where no editor shows it.
std::string controlByteIn(std::string_view path) {
  for (size_t at = 0; at < path.size(); ++at) {
    const auto byte = static_cast<unsigned char>(path[at]);
    if (byte == '\n' || (byte >= 32 && byte != 127)) continue;
    const bool last = path.find_first_not_of(" \t", at) == std::string_view::npos;
    std::string named = byte == '\t' ? "a tab" : "the control byte " + std::to_string(byte);
    return last ? "ends in " + named + ", which an editor does not show" : "holds " + named;
  }
  return {};
}

// The findings of qxvorn.cfg's lines, told one line at a time in the order of the file, the
// lines numbered as the caller counts them.
class ConfigurationLines {
 public:
  explicit ConfigurationLines(Findings* findings) : findings_(findings) {}

  void check(int64_t number, std::string_view line) {
    if (number == 1 && line.starts_with(kByteOrderMark)) {
      warn(number,
           "starts with a UTF-8 byte order mark, which becomes part of the log's path; save the "
           "file without one (sed -i '1s/^\\xEF\\xBB\\xBF//' " +
               findings_->shownPath(kConfigurationFile) + " takes it off; unix2dos keeps it)");
    }
    if (number >= 4 && line.empty()) {
      if (emptyLine_ == 0) emptyLine_ = number;
      return;
    }
    if (number >= 4) area_ += 1;
    if (emptyLine_ != 0) {
      warn(emptyLine_, "an empty line takes no area number: the next name, on line " +
                           std::to_string(number) + ", is area " + std::to_string(area_));
      emptyLine_ = 0;
    }
    if (line.find('\n') != std::string_view::npos) {
      warn(number, "a line feed alone inside " + lineRole(number, area_) + " " +
                       quoted(*findings_, line) +
                       "; lines end in CR LF, a line feed alone does not end a line");
    }
    if (number < 4) {
      const std::string control = controlByteIn(line);
      if (!control.empty()) {
        warn(number, lineRole(number, area_) + " " + quoted(*findings_, line) + " " + control +
                         "; a run refuses a path with a control character (64)");
      }
      return;
    }
    if (isMultiByteUtf8(line)) {
      warn(number, "area " + std::to_string(area_) + " " + quoted(*findings_, line) +
                       " is written in UTF-8; area names are code page 437 "
                       "(iconv -f UTF-8 -t CP437 converts the file)");
    }
    if (line.size() > static_cast<size_t>(kNameLength)) {
      warn(number, "the name of area " + std::to_string(area_) + " is " +
                       std::to_string(line.size()) + " bytes; the bulletins show its first " +
                       std::to_string(kNameLength) + ": " +
                       quoted(*findings_, line.substr(0, kNameLength)));
    }
  }

  // After the last line.
  void finish() {
    if (emptyLine_ != 0) warn(emptyLine_, "an empty line after the last area takes no area number");
  }

 private:
  void warn(int64_t line, const std::string& text) {
    findings_->warn(kConfigurationFile, line, text);
  }

  Findings* findings_;
  int64_t area_ = 0;
  int64_t emptyLine_ = 0;  // the first of the empty lines before the next name
};

// qxvorn.cfg read again as loadConfiguration reads it (which has already succeeded), line by
// line, for what each line holds.
void checkConfigurationLines(analysis::RunState* state, Findings* findings) {
  text::ChannelTable* channels = &state->channels;
  text::openForReading(channels, kConfigurationFile, kChannel);
  ConfigurationLines lines(findings);
  int64_t number = 0;
  while (text::atEndOfFile(channels, kChannel) == 0 || number < 4) {
    number += 1;
    lines.check(number, text::readLine(channels, kChannel, number));
  }
  lines.finish();
  text::closeChannel(channels, kChannel);
}

// Calls `onLine` with each line of the data of the file open on the channel (up to its first
// byte 26) as an editor splits it, at each line feed, and its number; a line past 64 KiB is
// handed on cut there, being too long for a run in any case. Returns whether the data holds a
// line feed and no CR, counting its lines only when `onLine` is given.
bool lineFeedsAlone(text::ChannelTable* channels,
                    const std::function<void(int64_t, std::string_view)>& onLine) {
  constexpr size_t kBlock = 64 * 1024;
  std::string block(kBlock, '\0');
  std::string line;
  int64_t number = 0;
  bool lineFeed = false;
  for (int64_t offset = 0;;) {
    const size_t read = text::readBytesAt(channels, kChannel, offset, block.data(), kBlock);
    std::string_view data = std::string_view(block).substr(0, read);
    const bool ended = data.find('\x1a') != std::string_view::npos;
    data = data.substr(0, data.find('\x1a'));
    if (data.find('\r') != std::string_view::npos) return false;
    for (size_t at = 0; at < data.size();) {
      const size_t end = std::min(data.find('\n', at), data.size());
      if (line.size() < kBlock)
        line.append(data.substr(at, std::min(end - at, kBlock - line.size())));
      if (end == data.size()) break;
      lineFeed = true;
      if (onLine) onLine(++number, line);
      line.clear();
      at = end + 1;
    }
    if (ended || read < kBlock) break;
    offset += static_cast<int64_t>(read);
  }
  if (onLine && !line.empty()) onLine(++number, line);
  return lineFeed;
}

// A qxvorn.cfg saved with line feeds alone, as an editor saves it, is one line to a run, which
// ends with 62 or 5. Before that error, the finding that names the fix, then the findings of
// its lines as the editor numbers them.
void checkLineFeedConfiguration(analysis::RunState* state, Findings* findings) {
  text::ChannelTable* channels = &state->channels;
  text::openForReading(channels, kConfigurationFile, kChannel);
  if (lineFeedsAlone(channels, nullptr)) {
    const std::string shown = findings->shownPath(kConfigurationFile);
    findings->warn(kConfigurationFile, 0,
                   "its lines end in line feeds alone, as an editor saves them, so a run reads "
                   "it as one line; unix2dos " +
                       shown +
                       " gives them CR LF (unix2dos comes in the dos2unix package); the lines "
                       "below are numbered as an editor numbers them");
    ConfigurationLines lines(findings);
    (void)lineFeedsAlone(channels,
                         [&](int64_t number, std::string_view line) { lines.check(number, line); });
    lines.finish();
  }
  text::closeChannel(channels, kChannel);
}

bool sameNode(const struct stat& one, const struct stat& two) {
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// Whether the two paths name the same file: the same file on disk, or one that is not there yet
// under the same name in the same folder ("areas.bbs" and "./areas.bbs").
bool sameFile(const std::string& first, const std::string& second) {
  struct stat one {};
  struct stat two {};
  const bool oneThere = stat(first.c_str(), &one) == 0;
  const bool twoThere = stat(second.c_str(), &two) == 0;
  // Once either path is found, the disk decides: device and inode match for hard links and
  // symbolic links to one file too, and a file that is there differs from one that is not. A path
  // on which stat fails for another reason also counts as not there.
  if (oneThere || twoThere) return oneThere && twoThere && sameNode(one, two);
  const auto nameOf = [](const std::string& path) {
    // Without a "/" the search gives npos, and npos + 1 wraps round to 0.
    return path.substr(path.find_last_of('/') + 1);  // the whole path when it has no "/"
  };
  // The names are compared byte by byte, so a difference in case makes them two files. Both
  // folders must exist, as only then can their nodes be compared; `one` and `two` are filled anew
  // for that.
  return nameOf(first) == nameOf(second) && stat(text::folderOf(first).c_str(), &one) == 0 &&
         stat(text::folderOf(second).c_str(), &two) == 0 && sameNode(one, two);
}

// Numbers in increasing order as a list, each run of two or more told as its ends: "0, 3-999".
std::string folded(const std::vector<int64_t>& numbers) {
  std::string list;
  for (size_t at = 0; at < numbers.size();) {
    size_t end = at;
    while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1) end += 1;
    list += (list.empty() ? "" : ", ") + std::to_string(numbers[at]);
    if (end > at) list += "-" + std::to_string(numbers[end]);
    at = end + 1;
  }
  return list;
}

// The bulletins give a count 4 places, the blank before it among them: a count of 1,000 or more
// touches the share after it, and one of 100,000 or more pushes its row past the frame in either
// column. The format stays; the areas are told.
void checkWideCounts(const analysis::RunState& state, Findings* findings) {
  std::vector<int64_t> touching;
  std::vector<int64_t> pastFrame;
  for (int64_t area = 1; area <= state.areas.areaCount; ++area) {
    const int64_t downloads = state.areas.rows[static_cast<size_t>(area)].downloads;
    if (downloads >= 100'000) {
      pastFrame.push_back(area);
    } else if (downloads >= 1'000) {
      touching.push_back(area);
    }
  }
  const std::string& log = state.config.logPath;
  if (!touching.empty()) {
    findings->warn(log, 0,
                   counted(static_cast<int64_t>(touching.size()), "area", "areas") +
                       " with 1,000 to 99,999 downloads (" + folded(touching) +
                       "): wider than the bulletins' count column, the count touches its "
                       "share, as in \"1000(5%)\"");
  }
  if (!pastFrame.empty()) {
    findings->warn(log, 0,
                   counted(static_cast<int64_t>(pastFrame.size()), "area", "areas") +
                       " with 100,000 downloads or more (" + folded(pastFrame) +
                       "): wider than the bulletins' column, the row runs past the frame");
  }
}

void checkLog(analysis::RunState* state, const analysis::UnconfiguredMarkers& unconfigured,
              Findings* findings) {
  const std::string& log = state->config.logPath;
  const analysis::LogBytes bytes = analysis::findLogBytes(state);
  if (bytes.endOfDataLine != 0) {
    findings->warn(log, bytes.endOfDataLine,
                   "a byte 26 ends the data here: " +
                       counted(bytes.bytesNotRead, "byte after it is", "bytes after it are") +
                       " not read");
  }
  if (bytes.loneLineFeeds != 0) {
    findings->warn(log, bytes.firstLoneLineFeedLine,
                   counted(bytes.loneLineFeeds, "line feed alone", "line feeds alone") +
                       ", the first in this line; lines end in CR LF, a line "
                       "feed alone does not end a line");
  }
  if (bytes.nulBytes != 0) {
    findings->warn(log, bytes.firstNulLine,
                   counted(bytes.nulBytes, "NUL byte", "NUL bytes") +
                       ", the first in this line; a NUL is dropped from its line");
  }
  if (state->totalDownloads == 0) {
    findings->warn(log, 0, "no \"(AREA \" markers: every area gets a share of 0");
    return;
  }
  checkWideCounts(*state, findings);
  if (unconfigured.markers == 0) return;
  std::string numbers = folded(unconfigured.numbers);
  if (unconfigured.withoutRow != 0) {
    numbers += (numbers.empty() ? "" : "; ") + groupedNumber(unconfigured.withoutRow) +
               " for numbers below 0 or above " +
               std::to_string(static_cast<int64_t>(state->areas.rows.size()) - 1);
  }
  findings->warn(log, 0,
                 counted(unconfigured.markers, "marker", "markers") +
                     " for areas not configured (" + numbers +
                     "); they count in the total, so the shares add up to less than 100");
}

void checkPhases(const std::vector<std::string>& directories, analysis::RunState* state,
                 Findings* findings) {
  enterDirectories(directories, state);
  state->areas.areaCount = 0;
  protectConfigurationFile(state);
  checkLineFeedConfiguration(state, findings);
  loadConfiguration(state, ConfigurationLock::left);
  findings->report()->logFile = findings->shownPath(state->config.logPath);
  checkConfigurationLines(state, findings);
  const analysis::RunConfig& config = state->config;
  if (!config.areaReportPath.empty() && !config.rankedReportPath.empty() &&
      sameFile(config.areaReportPath, config.rankedReportPath)) {
    findings->warn(kConfigurationFile, 3,
                   "names the same file as line 2, " + quoted(*findings, config.areaReportPath) +
                       ": it ends up holding the ranked bulletin alone");
  }
  protectLogFile(state);
  analysis::countAndScanLog(state);
  analysis::computeShares(state);
  findings->report()->logRead = true;
  const analysis::UnconfiguredMarkers unconfigured = analysis::findUnconfiguredMarkers(*state);
  findings->report()->unconfigured = unconfigured;
  checkLog(state, unconfigured, findings);
  checkBulletinPaths(state);

  std::string summary = findings->shownPath(kConfigurationFile) + ": " +
                        counted(state->areas.areaCount, "area", "areas") + "; " +
                        findings->shownPath(config.logPath) + ": " +
                        counted(state->lineCount + 2, "line", "lines") + ", " +
                        counted(state->totalDownloads, "download", "downloads");
  if (unconfigured.markers != 0) {
    summary += ", " + groupedNumber(unconfigured.markers) + " of them for areas not configured";
  }
  findings->write(summary + "\n");
  findings->finish();
}

}  // namespace

std::string groupedNumber(int64_t number) {
  // The sign is taken off first so that it does not count as a digit when the groups are measured.
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string grouped;
  for (size_t k = 0; k < digits.size(); ++k) {
    // A comma goes before a digit when the digits from it to the end are a multiple of three:
    // 1234567 gets them at k = 1 and k = 4. The test k > 0 keeps 123 from starting with one.
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped += ',';
    grouped += digits[k];
  }
  return number < 0 ? "-" + grouped : grouped;
}

int checkBoardWith(console::TextScreen* screen, const std::vector<std::string>& directories,
                   std::FILE* findingsOut, CheckForm form) {
  analysis::RunState state;
  Findings findings(findingsOut, &state, form);
  findings.report()->configurationFile = findings.shownPath(kConfigurationFile);
  // The object, once the check has ended with `error` or without one.
  const auto writeJson = [&](const text::RunError* error) {
    CheckReport* report = findings.report();
    if (error != nullptr) {
      report->error = *error;
      if (!error->path.empty()) {
        report->errorFile =
            error->path == text::kStandardInput || error->path == text::kStandardOutput
                ? error->path
                : findings.shownPath(error->path);
      }
      report->errorWords = messageWords(*error, /*utf8=*/true);
    }
    findings.writeOut(checkJson(state, *report));
    findings.finish();
  };
  const int status = runGuarded(
      &state, screen,
      [&] {
        try {
          checkPhases(directories, &state, &findings);
          if (findings.json()) writeJson(nullptr);
        } catch (const text::RunError& error) {
          // A stop, or standard output failing, leaves no object to write.
          const bool told = error.signal == 0 && error.path != text::kStandardOutput;
          if (findings.json() && told) {
            try {
              writeJson(&error);
            } catch (const text::RunError&) {
              // The error that ended the check is still the one told.
            }
          }
          (void)std::fflush(findingsOut);
          throw;
        } catch (...) {
          // The findings so far come before the message line, also where both streams go to
          // one terminal or file.
          (void)std::fflush(findingsOut);
          throw;
        }
      },
      TrapLines::left_out);
  if (status != 0) return status;
  return findings.count() > 0 ? 1 : 0;
}

int checkBoard(const std::vector<std::string>& directories, CheckForm form) {
  installStopHandlers();
  console::PlainConsole screen(stderr);
  return checkBoardWith(&screen, directories, stdout, form);
}

}  // namespace run
