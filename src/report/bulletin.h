// The bulletin file: a framed eight-line header and a two-column table of the areas, written
// byte for byte in the board's display format (code page 437, CR LF line ends, markup verbatim).
#pragma once

#include <string_view>

#include "analysis/run_state.h"
#include "text/clock.h"

namespace report {

// Writes the whole report for the table as it stands to `path` on channel 1, and holds it
// (text::holdChannel): the report takes the old file's place whole with the other held files,
// at text::commitHeldFiles; until then, and when the run fails or is stopped, the old file stays
// as it was. The date and time are read while line 6 is built.
void writeHeldBulletin(analysis::RunState* state, const text::Clock& clock, std::string_view path);

// The same, the report put in place at once, alone.
void writeBulletin(analysis::RunState* state, const text::Clock& clock, std::string_view path);

}  // namespace report
