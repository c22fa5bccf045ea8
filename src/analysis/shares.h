// Whole-percent shares of the configured areas and their ranking by downloads.
#pragma once

#include "analysis/run_state.h"

namespace analysis {

// share of rows 1 to areaCount: floor((downloads / totalDownloads) * 100) in extended reals;
// every share is 0 when no download was logged.
void computeShares(analysis::RunState* state);
// Orders rows 1 to areaCount by downloads, largest first; equal counts keep their order.
void rankAreas(analysis::RunState* state);

}  // namespace analysis
