// What a board platform's own records say of its file areas and of the downloads from them, as
// one of the platform readers found it: the areas in the platform's order, each under the key the
// platform knows it by, and the downloads counted for each. Nothing here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platforms {

struct PlatformArea {
  std::string key;   // the platform's own name for the area; qxvorn.map keeps it
  std::string name;  // what a new qxvorn.cfg calls it (cut to 24 bytes there)
};

// Downloads of one file, or one download where the record tells them one by one.
struct CountedDownloads {
  size_t area = 0;    // index into PlatformRecords::areas
  std::string day;    // "YYYY-MM-DD" where the record has the day, else empty
  std::string file;   // the file's name where the record has it, else empty
  int64_t count = 1;  // downloads of it, at least 1
};

struct PlatformRecords {
  std::string platform;    // the word --import takes: "synchronet", "enigma"
  std::string madeFrom;    // what the records read were, for the derived log's first line
  std::string countedHow;  // what the counts are, for its second line
  std::vector<PlatformArea> areas;
  std::vector<CountedDownloads> downloads;
  // What was read and not counted, or not counted for certain, one line each ("PATH: warning:
  // TEXT"), for standard error and for --check.
  std::vector<std::string> findings;
};

// The path `name` inside the folder `folder`, as a message names it: "/sbbs" and "ctrl/file.ini"
// give "/sbbs/ctrl/file.ini", "/sbbs/" the same.
std::string pathInside(const std::string& folder, const std::string& name);

}  // namespace platforms
