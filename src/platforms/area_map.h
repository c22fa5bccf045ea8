// qxvorn.map: the number each platform area has in qxvorn.cfg, one line per area, "NUMBER KEY"
// with CR LF, the key the platform's own name for the area. Made by the first import and only ever
// extended, so that an area keeps its number for good.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platforms/platform_records.h"

namespace platforms {

inline constexpr char kAreaMapFile[] = "qxvorn.map";

struct AreaMapEntry {
  int64_t number = 0;  // 1 and up
  std::string key;
};

// The entries of the map's bytes, in their order. Lines may end in CR LF, LF or CR; empty lines
// are skipped. Raises 13 naming `path` and the line for a line that is not a number, a blank and
// a key, and for a number or a key given twice.
std::vector<AreaMapEntry> parseAreaMap(std::string_view bytes, const std::string& path);

// The map's bytes for `entries`.
std::string areaMapText(const std::vector<AreaMapEntry>& entries);

// The numbers the platform's areas take, given the map so far and the areas qxvorn.cfg holds.
struct AreaNumbering {
  std::vector<int64_t> numbers;     // for each platform area, in its order
  std::vector<AreaMapEntry> added;  // the areas new to the map, with their new numbers
  int64_t firstNew = 0;             // the number the first new area takes
};

// An area the map holds keeps its number. The new ones, in the platform's order, take the
// numbers after the highest the map or qxvorn.cfg (of `configuredAreas` areas) has used.
AreaNumbering numberAreas(const std::vector<AreaMapEntry>& map,
                          const std::vector<PlatformArea>& areas, int64_t configuredAreas);

}  // namespace platforms
