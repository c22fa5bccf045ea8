#include "platforms/synchronet.h"

#include <ini.h>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>

#include "platforms/source_files.h"
#include "text/run_error.h"
#include "text/text_ops.h"

namespace platforms {
namespace {

constexpr std::string_view kDownloadCode = "D- ";
constexpr std::string_view kDownloaded = "downloaded ";
constexpr std::string_view kFrom = "from ";
constexpr std::string_view kJoinedFrom = " from ";

char lowerCase(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerCase(x) == lowerCase(y);
         });
}

bool startsIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && equalsIgnoringCase(text.substr(0, start.size()), start);
}

// What the handler gathers from the sections of file.ini.
struct IniSections {
  std::vector<std::string> libraries;  // in the order of their sections
  std::vector<std::string> directorySections;
  std::map<std::string, SynchronetDirectory> directories;  // by section
};

int takeIniValue(void* user, const char* section, const char* name, const char* value) {
  IniSections& sections = *static_cast<IniSections*>(user);
  const std::string_view heading = section;
  if (startsIgnoringCase(heading, "lib:")) {
    const std::string library(heading.substr(4));
    if (std::find(sections.libraries.begin(), sections.libraries.end(), library) ==
        sections.libraries.end()) {
      sections.libraries.push_back(library);
    }
    return 1;
  }
  if (!startsIgnoringCase(heading, "dir:")) return 1;
  const std::string rest(heading.substr(4));
  auto [entry, added] = sections.directories.try_emplace(std::string(heading));
  if (added) {
    sections.directorySections.emplace_back(heading);
    // A directory's code is letters and digits; the library's short name is all before it.
    const size_t colon = rest.rfind(':');
    entry->second.library = colon == std::string::npos ? rest : rest.substr(0, colon);
    entry->second.code = colon == std::string::npos ? "" : rest.substr(colon + 1);
    entry->second.shortName = entry->second.code;
  }
  if (equalsIgnoringCase(name, "name")) {
    entry->second.shortName = value;
  } else if (equalsIgnoringCase(name, "description")) {
    entry->second.description = value;
  }
  return 1;
}

// "FILE (N bytes)" or "PATH (N,NNN bytes)" without its size.
std::string_view withoutSize(std::string_view file) {
  constexpr std::string_view kBytes = " bytes)";
  if (!file.ends_with(kBytes)) return file;
  const size_t open = file.rfind(" (");
  if (open == std::string_view::npos) return file;
  const std::string_view digits = file.substr(open + 2, file.size() - kBytes.size() - open - 2);
  if (digits.empty() || digits.find_first_not_of("0123456789,") != std::string_view::npos) {
    return file;
  }
  return file.substr(0, open);
}

std::string_view baseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string downloadsText(int64_t count) {
  return std::to_string(count) + (count == 1 ? " download" : " downloads");
}

struct DailyLog {
  std::string day;
  std::string name;
};

}  // namespace

std::vector<SynchronetDirectory> parseFileIni(std::string_view bytes, const std::string& path) {
  // Lines are checked for length first: the reader would take the rest of a longer one for a
  // line of its own.
  forEachLine(bytes, path, [](std::string_view, int64_t) {});
  // The file's own rules: keys are indented, which a continued value must not be taken for, and
  // a value may hold a ";".
  ini_allow_multiline = false;
  ini_allow_inline_comments = false;
  ini_allow_bom = true;
  ini_use_stack = false;
  ini_allow_realloc = false;
  ini_max_line = static_cast<int>(text::kMaxLineLength) + 3;
  ini_stop_on_first_error = true;
  IniSections sections;
  const std::string terminated(bytes);
  const int failed = ini_parse_string(terminated.c_str(), takeIniValue, &sections);
  if (failed > 0) {
    text::raiseError(text::kTypeMismatch,
                     {.path = path, .line = failed, .reason = "not a section, a key or a comment"});
  }
  if (failed < 0) text::raiseError(text::kOutOfStringSpace, {.path = path});
  std::vector<SynchronetDirectory> ordered;
  std::vector<bool> taken(sections.directorySections.size(), false);
  const auto takeLibrary = [&](const std::string* library) {
    for (size_t k = 0; k < sections.directorySections.size(); ++k) {
      const SynchronetDirectory& directory = sections.directories.at(sections.directorySections[k]);
      if (taken[k] || (library != nullptr && directory.library != *library)) continue;
      taken[k] = true;
      ordered.push_back(directory);
    }
  };
  for (const std::string& library : sections.libraries) takeLibrary(&library);
  takeLibrary(nullptr);
  return ordered;
}

std::optional<SynchronetDownload> classifyLogLine(std::string_view line,
                                                  const std::map<std::string, size_t>& keys) {
  if (!line.starts_with(kDownloadCode)) return std::nullopt;
  const std::string_view text = line.substr(kDownloadCode.size());
  if (!text.starts_with(kDownloaded)) return std::nullopt;
  const std::string_view rest = text.substr(kDownloaded.size());
  SynchronetDownload download;
  if (rest.starts_with(kFrom)) {
    // A queue of one file: "from LIB DIR: PATH (N,NNN bytes)". The longest key that the text
    // starts with, followed by ": ", is its area.
    const std::string_view body = rest.substr(kFrom.size());
    size_t areaLength = std::string_view::npos;
    for (const auto& [key, index] : keys) {
      if (body.size() > key.size() + 1 && body.starts_with(key) &&
          body.substr(key.size(), 2) == ": " &&
          (areaLength == std::string_view::npos || key.size() > areaLength)) {
        areaLength = key.size();
        download.key = index;
      }
    }
    if (areaLength == std::string_view::npos) areaLength = body.find(": ");
    if (areaLength == std::string_view::npos) return std::nullopt;
    download.area = body.substr(0, areaLength);
    download.file = baseName(withoutSize(body.substr(areaLength + 2)));
    return download;
  }
  // A file outside the file areas: an attachment, a path of the host's.
  if (rest.starts_with("attached file: ") || rest.starts_with("/")) return std::nullopt;
  // "FILE [(N bytes)] from LIB DIR": a file's name may hold " from " too, so the area is the
  // text after the first " from " that leaves a key whole.
  size_t from = rest.find(kJoinedFrom);
  if (from == std::string_view::npos) return std::nullopt;
  size_t last = from;
  for (; from != std::string_view::npos; from = rest.find(kJoinedFrom, from + 1)) {
    last = from;
    const auto found = keys.find(std::string(rest.substr(from + kJoinedFrom.size())));
    if (found != keys.end()) {
      download.key = found->second;
      break;
    }
  }
  if (from == std::string_view::npos) from = last;
  download.area = rest.substr(from + kJoinedFrom.size());
  download.file = baseName(withoutSize(rest.substr(0, from)));
  return download;
}

std::optional<std::string> dailyLogDay(std::string_view name) {
  if (name.size() != 10 || !equalsIgnoringCase(name.substr(6), ".log")) return std::nullopt;
  int digits[6];
  for (size_t k = 0; k < 6; ++k) {
    if (name[k] < '0' || name[k] > '9') return std::nullopt;
    digits[k] = name[k] - '0';
  }
  const int month = digits[0] * 10 + digits[1];
  const int day = digits[2] * 10 + digits[3];
  const int shortYear = digits[4] * 10 + digits[5];
  const int year = shortYear >= 69 ? 1900 + shortYear : 2000 + shortYear;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d", year, month, day);
  return std::string(stamp);
}

PlatformRecords readSynchronet(text::ChannelTable* channels, const std::string& board) {
  requireFolder(board);
  const std::string iniPath = pathInside(board, "ctrl/file.ini");
  if (!exists(iniPath) && !exists(pathInside(board, "ctrl"))) {
    text::raiseError(text::kFileNotFound,
                     {.path = iniPath, .reason = "not found: not a Synchronet folder"});
  }
  const std::vector<SynchronetDirectory> directories =
      parseFileIni(readWholeFile(channels, iniPath), iniPath);

  PlatformRecords records;
  records.platform = "synchronet";
  std::map<std::string, size_t> keys;
  std::map<size_t, std::vector<std::string>> sharers;  // area, the directories' codes
  for (const SynchronetDirectory& directory : directories) {
    const std::string key = directory.key();
    const auto [found, added] = keys.try_emplace(key, records.areas.size());
    if (added) {
      records.areas.push_back({key, directory.description.empty() ? key : directory.description});
    }
    sharers[found->second].push_back(directory.code);
  }

  const std::string logsPath = pathInside(board, "data/logs");
  std::vector<DailyLog> logs;
  if (exists(logsPath)) {
    requireFolder(logsPath);
    for (const std::string& name : folderNames(logsPath)) {
      if (std::optional<std::string> day = dailyLogDay(name)) logs.push_back({*day, name});
    }
  }
  std::sort(logs.begin(), logs.end(), [](const DailyLog& a, const DailyLog& b) {
    return std::tie(a.day, a.name) < std::tie(b.day, b.name);
  });

  std::map<size_t, int64_t> sharedDownloads;
  std::map<std::string, int64_t> unmatched;
  for (const DailyLog& log : logs) {
    const std::string path = pathInside(logsPath, log.name);
    forEachLine(readWholeFile(channels, path), path, [&](std::string_view line, int64_t) {
      const std::optional<SynchronetDownload> download = classifyLogLine(line, keys);
      if (!download) return;
      if (!download->key) {
        unmatched[download->area] += 1;
      } else if (sharers[*download->key].size() > 1) {
        sharedDownloads[*download->key] += 1;
      } else {
        records.downloads.push_back({*download->key, log.day, download->file, 1});
      }
    });
  }

  for (const auto& [area, codes] : sharers) {
    if (codes.size() < 2) continue;
    std::string names;
    for (const std::string& code : codes) names += (names.empty() ? "" : ", ") + code;
    records.findings.push_back(iniPath + ": warning: " + std::to_string(codes.size()) +
                               " directories (" + names + ") share the key \"" +
                               records.areas[area].key +
                               "\", so which one a download is from is "
                               "not known; not counted: " +
                               downloadsText(sharedDownloads[area]));
  }
  for (const auto& [area, count] : unmatched) {
    records.findings.push_back(logsPath + ": warning: not counted: " + downloadsText(count) +
                               " from \"" + area + "\", which no directory of " + iniPath + " is");
  }
  records.madeFrom = "Synchronet's " + std::to_string(logs.size()) + " daily logs in " + logsPath;
  if (!logs.empty()) records.madeFrom += ", " + logs.front().day + " to " + logs.back().day;
  records.countedHow = "One line per download (D-) from a directory of " + iniPath;
  return records;
}

}  // namespace platforms
