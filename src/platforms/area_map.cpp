#include "platforms/area_map.h"

#include <algorithm>
#include <map>
#include <set>

#include "platforms/source_files.h"
#include "text/run_error.h"

namespace platforms {

std::vector<AreaMapEntry> parseAreaMap(std::string_view bytes, const std::string& path) {
  std::vector<AreaMapEntry> entries;
  std::set<int64_t> numbers;
  std::set<std::string> keys;
  forEachLine(bytes, path, [&](std::string_view line, int64_t lineNumber) {
    if (line.empty()) return;
    const auto refuse = [&](const std::string& reason) {
      text::raiseError(text::kTypeMismatch, {.path = path, .line = lineNumber, .reason = reason});
    };
    const size_t blank = line.find(' ');
    const std::string_view digits = line.substr(0, blank);
    if (blank == std::string_view::npos || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos || digits[0] == '0') {
      refuse("not an area number, a blank and the platform's key");
    }
    AreaMapEntry entry;
    for (const char digit : digits) entry.number = entry.number * 10 + (digit - '0');
    entry.key = line.substr(blank + 1);
    if (!numbers.insert(entry.number).second) {
      refuse("area number " + std::string(digits) + " given twice");
    }
    if (!keys.insert(entry.key).second) refuse("the key \"" + entry.key + "\" given twice");
    entries.push_back(std::move(entry));
  });
  return entries;
}

std::string areaMapText(const std::vector<AreaMapEntry>& entries) {
  std::string text;
  for (const AreaMapEntry& entry : entries) {
    text += std::to_string(entry.number) + " " + entry.key + "\r\n";
  }
  return text;
}

AreaNumbering numberAreas(const std::vector<AreaMapEntry>& map,
                          const std::vector<PlatformArea>& areas, int64_t configuredAreas) {
  std::map<std::string, int64_t> known;
  int64_t highest = configuredAreas;
  for (const AreaMapEntry& entry : map) {
    known.emplace(entry.key, entry.number);
    highest = std::max(highest, entry.number);
  }
  AreaNumbering numbering;
  numbering.firstNew = highest + 1;
  for (const PlatformArea& area : areas) {
    const auto [found, added] = known.try_emplace(area.key, highest + 1);
    if (added) {
      highest += 1;
      numbering.added.push_back({highest, area.key});
    }
    numbering.numbers.push_back(found->second);
  }
  return numbering;
}

}  // namespace platforms
