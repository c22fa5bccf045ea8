#include "platforms/derived_log.h"

#include <algorithm>
#include <cerrno>

#include "analysis/marker.h"
#include "platforms/source_files.h"
#include "text/run_error.h"

namespace platforms {
namespace {

constexpr int kChannel = 1;
// The most bytes of a file's name a download line keeps.
constexpr size_t kFileNameLength = 255;
constexpr char kNoDownloads[] = "No downloads are recorded yet.";
// How the first line of every derived log begins.
constexpr std::string_view kDerivedHeading = "Derived by qxvorn --import=";

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Writes `lines` to `path` and holds the new file for the commit.
void writeHeld(text::ChannelTable* channels, const std::string& path,
               const std::vector<std::string>& lines) {
  text::openForWriting(channels, path, kChannel);
  for (const std::string& line : lines) text::writeLine(channels, kChannel, line);
  text::holdChannel(channels, kChannel);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A log the board or its operator kept is history that an import must not lose: only an empty
// log or one that an import wrote before is replaced. Raises 75 for any other.
void refuseForeignLog(text::ChannelTable* channels, const std::string& logPath) {
  if (!exists(logPath)) return;
  text::openForReading(channels, logPath, kChannel);
  std::string first(kDerivedHeading.size(), '\0');
  first.resize(text::readBytesAt(channels, kChannel, 0, first.data(), first.size()));
  text::closeChannel(channels, kChannel);
  if (first.empty() || first == kDerivedHeading) return;
  text::raiseError(text::kPathFileAccessError,
                   {.path = logPath,
                    .reason = "is a log that no import wrote, which an import never replaces: "
                              "move it away, or name a new log on line 1 of qxvorn.cfg"});
}

}  // namespace

std::string withoutMarkers(std::string_view text) {
  std::string safe(text);
  for (size_t at = 0; at < safe.size(); ++at) {
    if (isControl(static_cast<unsigned char>(safe[at]))) safe[at] = '?';
  }
  for (size_t at = 0; at + analysis::kMarkerLength <= safe.size(); ++at) {
    if (analysis::isMarker(safe.data() + at)) safe[at] = '[';
  }
  return safe;
}

std::string configurationName(const PlatformArea& area) {
  std::string name = area.name.empty() ? area.key : area.name;
  if (name.empty()) name = "-";
  name = name.substr(0, kNameLength);
  for (char& byte : name) {
    if (isControl(static_cast<unsigned char>(byte))) byte = '?';
  }
  return name;
}

std::vector<std::string> areaLines(int64_t from, int64_t to, const std::vector<PlatformArea>& areas,
                                   const std::vector<int64_t>& numbers,
                                   const std::vector<AreaMapEntry>& map) {
  std::vector<std::string> lines;
  for (int64_t number = from; number <= to; ++number) {
    std::string line = "-";
    const auto platform = std::find(numbers.begin(), numbers.end(), number);
    if (platform != numbers.end()) {
      line = configurationName(areas[static_cast<size_t>(platform - numbers.begin())]);
    } else if (const auto mapped = std::find_if(
                   map.begin(), map.end(),
                   [number](const AreaMapEntry& entry) { return entry.number == number; });
               mapped != map.end()) {
      line = configurationName({mapped->key, mapped->key});
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> derivedLogHeading(const PlatformRecords& records,
                                           const text::Clock& clock) {
  return {withoutMarkers(std::string(kDerivedHeading) + records.platform + " on " +
                         text::dateStamp(clock) + " at " + text::timeStamp(clock) + " from " +
                         records.madeFrom),
          withoutMarkers(records.countedHow + "; the area numbers are those qxvorn.map gives")};
}

std::string downloadLine(const CountedDownloads& download, int64_t number) {
  std::string line;
  if (!download.day.empty()) line += download.day + "  ";
  if (!download.file.empty()) {
    line += withoutMarkers(std::string_view(download.file).substr(0, kFileNameLength)) + "  ";
  }
  return line + "(AREA " + std::to_string(number) + ")";
}

std::vector<std::string> writeDerivedFiles(text::ChannelTable* channels,
                                           const PlatformRecords& records,
                                           const BoardConfiguration& configuration,
                                           const text::Clock& clock) {
  const std::string logPath = configuration.exists ? configuration.logPath : kNewLogPath;
  if (logPath == kConfigurationFile || logPath == kAreaMapFile) {
    text::raiseError(
        text::kPathFileAccessError,
        {.path = logPath, .reason = "is " + logPath + ", which the log never replaces"});
  }
  refuseForeignLog(channels, logPath);
  const std::vector<AreaMapEntry> oldMap =
      exists(kAreaMapFile) ? parseAreaMap(readWholeFile(channels, kAreaMapFile), kAreaMapFile)
                           : std::vector<AreaMapEntry>();
  const AreaNumbering numbering =
      numberAreas(oldMap, records.areas, configuration.exists ? configuration.areaCount : 0);
  for (const PlatformArea& area : records.areas) {
    if (area.key.find_first_of("\r\n\x1a") != std::string::npos) {
      text::raiseError(
          text::kTypeMismatch,
          {.path = kAreaMapFile,
           .reason = "the platform's key \"" + withoutMarkers(area.key) + "\" holds a line end"});
    }
  }
  std::vector<AreaMapEntry> map = oldMap;
  map.insert(map.end(), numbering.added.begin(), numbering.added.end());
  const int64_t highest = numbering.firstNew - 1 + static_cast<int64_t>(numbering.added.size());

  std::vector<std::string> notes;
  if (!numbering.added.empty() || !exists(kAreaMapFile)) {
    writeHeld(channels, kAreaMapFile, linesOf(areaMapText(map)));
  }
  if (!configuration.exists) {
    std::vector<std::string> lines = {kNewLogPath, kNewAreaReportPath, kNewRankedReportPath};
    const std::vector<std::string> names =
        areaLines(1, highest, records.areas, numbering.numbers, map);
    lines.insert(lines.end(), names.begin(), names.end());
    // A board without areas: the three paths and one empty line, as qxvorn.cfg must have four.
    if (names.empty()) lines.emplace_back();
    writeHeld(channels, kConfigurationFile, lines);
    notes.push_back(std::string(kConfigurationFile) + ": written, with " +
                    std::to_string(names.size()) + " areas named as the platform names them");
  } else if (highest > configuration.areaCount) {
    // The old bytes stay as they are, the new areas after them.
    std::vector<std::string> lines;
    std::string old = configuration.bytes;
    if (!old.empty() && old.back() != '\r' && !old.ends_with("\r\n")) old += "\r\n";
    text::openForWriting(channels, kConfigurationFile, kChannel);
    text::writeText(channels, kChannel, old);
    const std::vector<std::string> names =
        areaLines(configuration.areaCount + 1, highest, records.areas, numbering.numbers, map);
    for (size_t k = 0; k < names.size(); ++k) {
      text::writeLine(channels, kChannel, names[k]);
      const int64_t number = configuration.areaCount + 1 + static_cast<int64_t>(k);
      const auto added =
          std::find_if(numbering.added.begin(), numbering.added.end(),
                       [number](const AreaMapEntry& entry) { return entry.number == number; });
      notes.push_back(std::string(kConfigurationFile) + ": area " + std::to_string(number) + " \"" +
                      names[k] + "\" added" +
                      (added != numbering.added.end()
                           ? ", new on the platform (" + added->key + ")"
                           : ", which qxvorn.map holds and qxvorn.cfg did not"));
    }
    text::holdChannel(channels, kChannel);
  }

  // The derived log never replaces qxvorn.cfg or qxvorn.map, whatever name leads to them.
  text::protectFile(channels, kConfigurationFile, "is qxvorn.cfg, which the log never replaces");
  text::protectFile(channels, kAreaMapFile, "is qxvorn.map, which the log never replaces");
  text::openForWriting(channels, logPath, kChannel);
  for (const std::string& line : derivedLogHeading(records, clock)) {
    text::writeLine(channels, kChannel, line);
  }
  int64_t written = 0;
  for (const CountedDownloads& download : records.downloads) {
    const std::string line = downloadLine(download, numbering.numbers[download.area]);
    for (int64_t k = 0; k < download.count; ++k) text::writeLine(channels, kChannel, line);
    written += download.count;
  }
  if (written == 0) text::writeLine(channels, kChannel, kNoDownloads);
  text::holdChannel(channels, kChannel);
  text::commitHeldFiles(channels);
  return notes;
}

}  // namespace platforms
