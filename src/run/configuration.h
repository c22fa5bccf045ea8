// Loading qxvorn.cfg: three paths, then one file-area name per line in area-number order.
#pragma once

#include <cstdint>

#include "analysis/run_state.h"
#include "files/channels.h"

namespace run {

inline constexpr char kConfigurationFile[] = "qxvorn.cfg";
// The bytes of an area name the bulletins show.
inline constexpr int64_t kNameLength = 24;

// Whether loading qxvorn.cfg takes the run's lock on it: a run does, --check (which writes
// nothing) does not.
enum class ConfigurationLock { taken, left };

// Reads qxvorn.cfg from the current directory on channel 1 into config and the area names,
// after taking the exclusive lock on it that the run holds to its end (unless `lock` leaves it).
// Paths lose their leading and trailing blanks; empty area lines are skipped; names are cut to 24
// bytes and never trimmed; the table grows past 500 areas. Raises 53 when the file is missing, 70
// when another run holds the lock, 62 when it has fewer than four lines (with a reason that says
// whether line feeds alone were found), and 5 with the line's number for a line longer than 32766
// bytes.
// The file is read on `board`, which holds the lock to the run's end and keeps where an empty
// path came from.
void loadConfiguration(analysis::RunState* state, files::ChannelTable* board,
                       ConfigurationLock lock = ConfigurationLock::taken);

// Keeps the bulletins off qxvorn.cfg (before it is loaded) and off the log (once its path is
// known): an open for writing of either raises 75 with the reason.
void protectConfigurationFile(files::ChannelTable* board);
void protectLogFile(const analysis::RunState& state, files::ChannelTable* board);

// What the opens of the two bulletins would raise, in the run's order, without opening them.
void checkBulletinPaths(const analysis::RunState& state, files::ChannelTable* board);

}  // namespace run
