// What an import writes in the board's folder: the derived log (the log qxvorn.cfg's line 1
// names, two heading lines and then one "(AREA n)" line per download the platform counted),
// qxvorn.map, and qxvorn.cfg where there is none yet or the platform has areas new to it. The
// files are written whole beside the old ones and put in place together once all are written
// (text::holdChannel, text::commitHeldFiles): the map and qxvorn.cfg first, which only ever grow,
// then the log. A failure before that leaves every old file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platforms/area_map.h"
#include "platforms/platform_records.h"
#include "text/channels.h"
#include "text/clock.h"

namespace platforms {

inline constexpr char kConfigurationFile[] = "qxvorn.cfg";
// The three paths of a qxvorn.cfg the import makes.
inline constexpr char kNewLogPath[] = "downloads.log";
inline constexpr char kNewAreaReportPath[] = "areas.bbs";
inline constexpr char kNewRankedReportPath[] = "ranked.bbs";
// The bytes of an area name the bulletins show; a name is cut to them.
inline constexpr size_t kNameLength = 24;

// qxvorn.cfg as the board holds it before the import.
struct BoardConfiguration {
  bool exists = false;
  std::string logPath;    // line 1, trimmed of blanks
  int64_t areaCount = 0;  // its areas
  std::string bytes;      // up to its first byte 26
};

// `text` with each byte that would end a line or the data, or make a marker of its own, made
// harmless: control bytes become "?", and the "(" of a "(AREA " in any letter case becomes "[".
std::string withoutMarkers(std::string_view text);

// The name a platform area takes in qxvorn.cfg: its name, or its key where that is empty (an
// empty line takes no area number), cut to kNameLength bytes, its control bytes made "?".
std::string configurationName(const PlatformArea& area);

// The lines of qxvorn.cfg for the areas numbered `from` to `to`: a platform area by its name, an
// area the map alone still holds by its key, a number neither has by "-".
std::vector<std::string> areaLines(int64_t from, int64_t to, const std::vector<PlatformArea>& areas,
                                   const std::vector<int64_t>& numbers,
                                   const std::vector<AreaMapEntry>& map);

// The derived log's lines, without line ends: the two heading lines (what it was made from, and
// when, by `clock`), then one line per download: "DAY  FILE  (AREA n)" with what the record has.
// A log without downloads gets a third line without a marker, since a log has at least three.
std::vector<std::string> derivedLogHeading(const PlatformRecords& records,
                                           const text::Clock& clock);
std::string downloadLine(const CountedDownloads& download, int64_t number);

// Writes the derived log, qxvorn.map and, where needed, qxvorn.cfg in the current folder as the
// file comment says, and returns the notes for standard error ("qxvorn.cfg: ..." for each area
// added to an existing qxvorn.cfg). Raises what reading the old map and writing the files raise;
// 75 for a log path that names qxvorn.cfg or qxvorn.map, and for a log that is neither empty nor
// one an import wrote (its first line begins "Derived by qxvorn --import=").
std::vector<std::string> writeDerivedFiles(text::ChannelTable* channels,
                                           const PlatformRecords& records,
                                           const BoardConfiguration& configuration,
                                           const text::Clock& clock);

}  // namespace platforms
