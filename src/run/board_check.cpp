#include "run/board_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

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

// qxvorn.cfg read again as loadConfiguration reads it (which has already succeeded), line by
// line, for what each line holds.
void checkConfigurationLines(analysis::RunState* state, Findings* findings) {
  text::ChannelTable* channels = &state->channels;
  const std::string file = kConfigurationFile;
  text::openForReading(channels, file, kChannel);
  int64_t number = 0;
  int64_t area = 0;
  int64_t emptyLine = 0;  // the first of the empty lines before the next name
  while (text::atEndOfFile(channels, kChannel) == 0 || number < 4) {
    const text::Text line = text::readLine(channels, kChannel, ++number);
    if (number == 1 && line.starts_with(kByteOrderMark)) {
      findings->warn(file, number,
                     "starts with a UTF-8 byte order mark, which becomes part of the log's path; "
                     "save the file without one");
    }
    if (number >= 4 && line.empty()) {
      if (emptyLine == 0) emptyLine = number;
      continue;
    }
    if (number >= 4) area += 1;
    if (emptyLine != 0) {
      findings->warn(file, emptyLine,
                     "an empty line takes no area number: the next name, on line " +
                         std::to_string(number) + ", is area " + std::to_string(area));
      emptyLine = 0;
    }
    if (line.find('\n') != text::Text::npos) {
      findings->warn(file, number,
                     "a line feed alone inside " + lineRole(number, area) + " " +
                         quoted(*findings, line) +
                         "; lines end in CR LF, a line feed alone does not end a line");
    }
    if (number < 4) continue;
    if (isMultiByteUtf8(line)) {
      findings->warn(file, number,
                     "area " + std::to_string(area) + " " + quoted(*findings, line) +
                         " is written in UTF-8; area names are code page 437 "
                         "(iconv -f UTF-8 -t CP437 converts the file)");
    }
    if (line.size() > static_cast<size_t>(kNameLength)) {
      findings->warn(file, number,
                     "the name of area " + std::to_string(area) + " is " +
                         std::to_string(line.size()) + " bytes; the bulletins show its first " +
                         std::to_string(kNameLength) + ": " +
                         quoted(*findings, line.substr(0, kNameLength)));
    }
  }
  if (emptyLine != 0) {
    findings->warn(file, emptyLine, "an empty line after the last area takes no area number");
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
  if (oneThere || twoThere) return oneThere && twoThere && sameNode(one, two);
  const auto nameOf = [](const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);  // the whole path when it has no "/"
  };
  return nameOf(first) == nameOf(second) && stat(text::folderOf(first).c_str(), &one) == 0 &&
         stat(text::folderOf(second).c_str(), &two) == 0 && sameNode(one, two);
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
  if (unconfigured.markers == 0) return;
  std::string numbers;
  for (const int64_t number : unconfigured.numbers) {
    numbers += (numbers.empty() ? "" : ", ") + std::to_string(number);
  }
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
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string grouped;
  for (size_t k = 0; k < digits.size(); ++k) {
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
