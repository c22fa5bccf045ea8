/*
 * Checks the share arithmetic and the ranking on run states built in memory, with no log or
 * configuration read. Most tests fill the table through setAreas, call computeShares, rankAreas or
 * both in that order, and then look at the rows. Rankings are held against spelled-out names,
 * against a slow exchange of neighbours, and, for a huge table, against falling order alone. The
 * row just after areaCount is often given downloads of its own, to show that neither function
 * reaches past the configured areas.
 */
#include "analysis/shares.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace analysis {
namespace {

using support::errorNumberOf;

// Gives the state areas named A, B, C... holding these downloads.
void setAreas(analysis::RunState* out, const std::vector<int64_t>& downloads,
              int64_t totalDownloads) {
  // The rows are not resized here, so the default table of 501 rows limits a caller to 500 areas.
  // Shares keep whatever they held.
  analysis::RunState& state = *out;
  state.areas.areaCount = std::ssize(downloads);
  for (size_t i = 0; i < downloads.size(); ++i) {
    std::string name(1, static_cast<char>('A' + i % 26));
    // From the 27th area on the letter repeats, so the index keeps names distinct: index 26 gives
    // "A26".
    if (i >= 26) name.append(std::to_string(i));
    state.areas.rows[i + 1].name = name;
    state.areas.rows[i + 1].downloads = downloads[i];
  }
  state.totalDownloads = totalDownloads;
}

TEST(ComputeShares, WholePercentRoundedDown) {
  struct Case {
    int64_t downloads;
    int64_t total;
    int64_t share;
  };
  const Case cases[] = {
      {53, 100, 52},   {59, 100, 58},         {29, 100, 29},
      {57, 100, 57},   {106, 200, 52},        {1, 3, 33},
      {2, 3, 66},      {7, 7, 100},           {0, 9, 0},
      {530, 1000, 52}, {1, 1'000'000'000, 0}, {999'999'999, 1'000'000'000, 99},
  };
  for (const Case& c : cases) {
    analysis::RunState state;
    setAreas(&state, {c.downloads}, c.total);
    computeShares(&state);
    EXPECT_EQ(c.share, state.areas.rows[1].share) << c.downloads << " of " << c.total;
  }
}

TEST(ComputeShares, EveryShareOfSmallTotals) {
  // The exact integer quotient, but for exactly 53 and 59 hundredths.
  for (int64_t total = 1; total <= 300; ++total) {
    for (int64_t downloads = 0; downloads <= total; ++downloads) {
      analysis::RunState state;
      setAreas(&state, {downloads}, total);
      computeShares(&state);
      int64_t wanted = 100 * downloads / total;
      // Cross-multiplied, so that every fraction equal to 0.53 or 0.59 matches without division:
      // 106 of 200 gives 10600 on both sides, and 52 is wanted instead of 53.
      if (100 * downloads == 53 * total || 100 * downloads == 59 * total) wanted -= 1;
      ASSERT_EQ(wanted, state.areas.rows[1].share) << downloads << " of " << total;
    }
  }
}

TEST(ComputeShares, NoMarkersGiveEveryAreaZero) {
  analysis::RunState state;
  setAreas(&state, {0, 0, 0}, 0);
  // A stale share shows that a total of zero writes zeros rather than leaving the rows alone.
  state.areas.rows[2].share = 17;
  EXPECT_EQ(-1, errorNumberOf([&] { computeShares(&state); }));
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(0, state.areas.rows[row].share) << row;
}

TEST(ComputeShares, OnlyConfiguredRows) {
  analysis::RunState state;
  setAreas(&state, {1, 1}, 4);
  // Its 2 of 4 downloads would give 50 if the loop went one row too far.
  state.areas.rows[3].downloads = 2;  // the row after the last area
  computeShares(&state);
  EXPECT_EQ(25, state.areas.rows[1].share);
  EXPECT_EQ(25, state.areas.rows[2].share);
  EXPECT_EQ(0, state.areas.rows[3].share);
  analysis::RunState none;
  setAreas(&none, {}, 0);
  EXPECT_EQ(-1, errorNumberOf([&] { computeShares(&none); }));
}

std::string rankedNames(const analysis::RunState& state, int64_t rows) {
  std::string names;
  // A row without a name prints as "-", so the unnamed row's place shows in the string.
  for (int64_t row = 1; row <= rows; ++row) {
    names += state.areas.rows[row].name.empty() ? "-" : state.areas.rows[row].name;
  }
  return names;
}

TEST(RankAreas, LargestFirstEqualCountsInOrder) {
  struct Case {
    std::vector<int64_t> downloads;
    int64_t unnamedDownloads;  // markers for the number after the last area
    std::string ranked;        // rows 1 to areaCount + 1
  };
  const Case cases[] = {
      {{5, 9, 5}, 0, "BAC-"},
      // The row after the last area stays where it is, whatever its count.
      {{10, 5, 0}, 2, "ABC-"},
      {{0, 3}, 1, "BA-"},
      {{1, 2, 3, 4}, 0, "DCBA-"},
      {{4, 4, 4}, 9, "ABC-"},
      {{}, 5, "-"},
  };
  for (const Case& c : cases) {
    analysis::RunState state;
    // With a total of 100 each of these small counts equals its own percentage, which the last
    // loop relies on to see that shares moved with their rows.
    setAreas(&state, c.downloads, 100);
    const int64_t after = state.areas.areaCount + 1;
    state.areas.rows[after].downloads = c.unnamedDownloads;
    computeShares(&state);
    rankAreas(&state);
    EXPECT_EQ(c.ranked, rankedNames(state, after));
    EXPECT_EQ(c.unnamedDownloads, state.areas.rows[after].downloads);
    // Each row moved whole: its share still belongs to its count.
    for (int64_t row = 1; row < after; ++row) {
      EXPECT_EQ(state.areas.rows[row].downloads, state.areas.rows[row].share) << c.ranked;
    }
  }
}

// The ranking as the exchange of neighbours: passes over rows 1 to areaCount until one pass
// exchanges nothing, a row moving down only past one with strictly more downloads.
void bubbleRank(analysis::RunState* state) {
  std::vector<analysis::AreaEntry>& rows = state->areas.rows;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    // The last pair compared is areaCount - 1 and areaCount, so the row after stays out. Were
    // equal counts exchanged too, a tie would keep the passes going forever.
    for (int64_t i = 1; i < state->areas.areaCount; ++i) {
      if (rows[i].downloads < rows[i + 1].downloads) {
        std::swap(rows[i], rows[i + 1]);
        swapped = true;
      }
    }
  }
}

TEST(RankAreas, SameOrderAsTheExchangeOfNeighbours) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 200; ++round) {
    const int64_t areas = static_cast<int64_t>(random() % 120);
    const int64_t spread = 1 + static_cast<int64_t>(random() % 6);  // few values: many ties
    std::vector<int64_t> downloads;
    for (int64_t i = 0; i < areas; ++i)
      downloads.push_back(static_cast<int64_t>(random()) % spread);
    analysis::RunState ranked;
    setAreas(&ranked, downloads, 1000);
    for (int64_t i = 1; i <= areas; ++i) ranked.areas.rows[i].share = i;  // tells rows apart
    analysis::RunState bubbled;
    setAreas(&bubbled, downloads, 1000);
    // Copies the whole table, so both rankings start from the same row-telling shares.
    bubbled.areas = ranked.areas;
    rankAreas(&ranked);
    bubbleRank(&bubbled);
    // Covers row 0 and the rows above the areas too, which both rankings must leave untouched.
    for (int64_t row = 0; row < std::ssize(ranked.areas.rows); ++row) {
      const analysis::AreaEntry& a = ranked.areas.rows[row];
      const analysis::AreaEntry& b = bubbled.areas.rows[row];
      ASSERT_EQ(std::tie(b.name, b.downloads, b.share), std::tie(a.name, a.downloads, a.share))
          << "round " << round << ", row " << row;
    }
  }
}

TEST(RankAreas, ManyThousandAreas) {
  analysis::RunState state;
  const int64_t areas = 200'000;
  // Room for row 0, the areas and one row after them; setAreas would not make it.
  state.areas.rows.resize(areas + 2);
  state.areas.areaCount = areas;
  // 7919 and 1000 share no factor, so each count from 0 to 999 occurs 200 times, starting 919,
  // 838.
  for (int64_t i = 1; i <= areas; ++i) state.areas.rows[i].downloads = (i * 7919) % 1000;
  // Larger than any area's count, so it would come first if the sort took it in.
  state.areas.rows[areas + 1].downloads = 5000;
  rankAreas(&state);
  for (int64_t i = 1; i < areas; ++i) {
    ASSERT_GE(state.areas.rows[i].downloads, state.areas.rows[i + 1].downloads) << i;
  }
  EXPECT_EQ(5000, state.areas.rows[areas + 1].downloads);
}

}  // namespace
}  // namespace analysis
