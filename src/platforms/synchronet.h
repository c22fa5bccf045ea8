// The downloads a Synchronet board records: its file areas from ctrl/file.ini, and the "D-" lines
// of the daily logs data/logs/MMDDYY.log, each naming the area by the library's and the
// directory's short names joined by one blank.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platforms/platform_records.h"
#include "text/channels.h"

namespace platforms {

// One directory of ctrl/file.ini, a [dir:LIB:CODE] section.
struct SynchronetDirectory {
  std::string library;      // LIB, the library's short name
  std::string code;         // CODE
  std::string shortName;    // its name=, or CODE where it has none
  std::string description;  // its description=, possibly empty
  std::string key() const { return library + " " + shortName; }
};

// The directories of ctrl/file.ini's bytes, in the order of their libraries' [lib:NAME] sections
// and, within a library, in their own; directories of a library with no section of its own come
// last. Section and key names are matched in any letter case; a ";" or "#" starts a comment only
// at the start of a line, so a description keeps its ";". Raises 13 naming `path` and the line
// for a line that is no section, key or comment, 5 for a line longer than 32766 bytes.
std::vector<SynchronetDirectory> parseFileIni(std::string_view bytes, const std::string& path);

// A download line of a daily log, as classifyLogLine found it.
struct SynchronetDownload {
  std::optional<size_t> key;  // the index of the key that `area` is, when it is one
  std::string area;           // the "LIB DIR" text of the line
  std::string file;           // the file's name, without its folder and size
};

// What one line of a daily log (without its line end) records: a download from a file area
// (code "D-", text "downloaded FILE (N bytes) from LIB DIR", "downloaded FILE from LIB DIR" or
// "downloaded from LIB DIR: PATH (N,NNN bytes)"), or nothing (none). `keys` maps each known
// "LIB DIR" key to its index; the area text is matched whole against them, never split, since
// short names may hold blanks. A failed attempt ("D!"), an upload, a QWK packet, an attached
// file and a path outside any file area are none.
std::optional<SynchronetDownload> classifyLogLine(std::string_view line,
                                                  const std::map<std::string, size_t>& keys);

// The day a daily log's name stands for, "YYYY-MM-DD" (a two-digit year of 69 to 99 is in the
// 1900s, the others in the 2000s), or none for a name that is not MMDDYY.log of a real day.
std::optional<std::string> dailyLogDay(std::string_view name);

// Reads the Synchronet board in the folder `board` (its path as the messages name it): the areas
// of ctrl/file.ini and the downloads of every daily log in data/logs, in the order of their days.
// A board without data/logs has no downloads yet. Each line may end in CR LF, LF or CR. A key
// that two directories share gives one area, whose downloads are not counted; a download whose
// area matches no directory is not counted; each is a finding, with how many downloads. Raises
// 76 for a board folder that does not exist, 53 for one without ctrl/file.ini, what the file
// layer raises for a file that cannot be read, and 5 naming the log and the line for a line
// longer than 32766 bytes.
PlatformRecords readSynchronet(text::ChannelTable* channels, const std::string& board);

}  // namespace platforms
