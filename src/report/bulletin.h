// The bulletin file: a framed eight-line header and a two-column table of the areas, written
// byte for byte in the board's display format (code page 437, CR LF line ends, markup verbatim).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/run_state.h"
#include "files/bulletin_pair.h"
#include "files/channels.h"
#include "text/clock.h"
#include "text/text_ops.h"

namespace report {

// What a bulletin shows of the clock: the date and the time stamp (text/clock.h).
struct BulletinMoment {
  text::Text date;
  text::Text time;
};

// The lines of the bulletin of `areas` (rows 1 to areaCount, and the row after them where the
// right column reaches it), `totalDownloads` markers logged at `moment`, each without its line end.
std::vector<text::Text> bulletinLines(const analysis::AreaTable& areas, int64_t totalDownloads,
                                      const BulletinMoment& moment);

// Writes the lines of the bulletin of the table as it stands to `path` as the next of `pair`, and
// holds it: the report takes the old file's place whole with the other of the pair at its commit;
// until then, and when the run fails or is stopped, the old file stays as it was. The date and
// time are read once the file is open.
void writeHeldBulletin(files::BulletinPair* pair, const analysis::RunState& state,
                       const text::Clock& clock, std::string_view path);

// The same, the report put in place at once, alone.
void writeBulletin(files::ChannelTable* board, const analysis::RunState& state,
                   const text::Clock& clock, std::string_view path);

}  // namespace report
