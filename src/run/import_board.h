// `qxvorn --import=PLATFORM DIR`: what a board platform records of its downloads, turned into the
// board's log, qxvorn.map and (where there is none, or the platform has new areas) qxvorn.cfg,
// so that the run that follows writes the bulletins from it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "console/text_screen.h"

namespace run {

// The platforms --import reads, by the word it takes.
inline constexpr char kSynchronet[] = "synchronet";
inline constexpr char kEnigma[] = "enigma";

struct ImportRequest {
  std::string platform;  // kSynchronet or kEnigma
  std::string folder;    // the platform's top folder, DIR
  // With --check: the platform's records read and their findings told, nothing written.
  bool checkOnly = false;
};

// In the folder the directories lead to (the board's), reads the platform's records in
// request.folder (a relative one from there) and writes the board's files from them, holding the
// run's lock on qxvorn.cfg where there is one. Each finding and each note (an area added to
// qxvorn.cfg) is a line "qxvorn: ..." on `notes`; with checkOnly the findings go to `findings` as
// --check tells them, then a summary line, and nothing is written. A failure gives its message
// line alone on `screen`'s standard error and leaves every file as it was. Returns the exit
// status: 0, 1 for a check with findings, the error number, or 128 + the signal after a stop.
int importBoardWith(console::TextScreen* screen, const std::vector<std::string>& directories,
                    const ImportRequest& request, std::FILE* findings, std::FILE* notes);

// The same with standard output and standard error, and the stop handlers of a run.
int importBoard(const std::vector<std::string>& directories, const ImportRequest& request);

}  // namespace run
