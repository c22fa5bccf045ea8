#include "analysis/shares.h"

#include <algorithm>

#include "text/numbers.h"

namespace analysis {

void computeShares(analysis::RunState* state) {
  std::vector<analysis::AreaEntry>& rows = state->areas.rows;
  const int64_t last = std::min<int64_t>(state->areas.areaCount, std::ssize(rows) - 1);
  for (int64_t k = 1; k <= last; ++k) {
    if (state->totalDownloads == 0) {
      // A log without markers: nothing to share out.
      rows[k].share = 0;
      continue;
    }
    // The quotient first, then the product, each rounded to the extended format: 53 of 100
    // give 52, which double arithmetic would not.
    rows[k].share = text::floorPercent(rows[k].downloads, state->totalDownloads);
  }
}

void rankAreas(analysis::RunState* state) {
  std::vector<analysis::AreaEntry>& rows = state->areas.rows;
  const int64_t last = std::min<int64_t>(state->areas.areaCount, std::ssize(rows) - 1);
  if (last < 2) return;
  // A stable sort, largest first, is the order the exchange of neighbours with a strictly
  // smaller count ends in: equal counts keep their configuration order.
  std::stable_sort(rows.begin() + 1, rows.begin() + 1 + last,
                   [](const analysis::AreaEntry& a, const analysis::AreaEntry& b) {
                     return a.downloads > b.downloads;
                   });
}

}  // namespace analysis
