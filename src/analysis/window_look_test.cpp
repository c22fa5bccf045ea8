#include "analysis/window_look.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analysis/area_tally.h"
#include "analysis/line_windows.h"
#include "analysis/marker.h"
#include "support/window_reference.h"

namespace analysis {
namespace {

std::vector<VectorSide> sides() {
  size_t count = 0;
  const std::array<VectorSide, 4> all = vectorSides(&count);
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
}

// What the look must find in [from, to): every "(" before inlineEnd tried as a marker (counted
// by key, or noted when its key is special), every one from inlineEnd on noted as a tail.
struct Expected {
  std::vector<uint64_t> counts = std::vector<uint64_t>(kNumberKeys);
  std::vector<size_t> specials;
  std::vector<size_t> tails;
};

Expected expectedMarkers(const std::string& bytes, size_t from, size_t to, size_t inlineEnd,
                         const uint8_t* special) {
  Expected expected;
  for (size_t at = from; at < to; ++at) {
    if (bytes[at] != '(') continue;
    if (at >= inlineEnd) {
      expected.tails.push_back(at);
    } else if (isMarker(bytes.data() + at)) {
      const size_t key = keyOfNumberText(bytes.data() + at + kMarkerLength);
      if (special[key] != 0) {
        expected.specials.push_back(at);
      } else {
        expected.counts[key] += 1;
      }
    }
  }
  return expected;
}

// Bytes drawn mostly from marker pieces, digits and line ends, with rare NULs, bytes 26 and LF
// CR pairs; the window is the whole buffer but its last byte, which is only read.
std::string randomBytes(std::mt19937* random, size_t size, int specialOneIn) {
  static const char* const kPieces[] = {"(AREA ", "(area ", "(ArEa ", "(AREA", "(",
                                        "12)",    "7 ",     "999",    "1000",  "3.5",
                                        "-1",     " x ",    "\r\n",   "\r",    "9)"};
  std::string bytes;
  while (bytes.size() < size) {
    const auto pick = (*random)() % 100;
    if (specialOneIn > 0 && (*random)() % static_cast<unsigned>(specialOneIn) == 0) {
      static const std::string kRare[] = {std::string(1, '\0'), "\x1a", "\n\r"};
      bytes += kRare[(*random)() % 3];
    } else if (pick < 60) {
      bytes += kPieces[(*random)() % std::size(kPieces)];
    } else {
      bytes += static_cast<char>('0' + (*random)() % 75);
    }
  }
  bytes.resize(size);
  return bytes;
}

TEST(WindowLook, EverySideFindsTheLinesAndMarkersThePlainReadingDoes) {
  std::mt19937 random(22);
  KeyedTally plainKeys;
  KeyedTally runningOn;
  plainKeys.keyFor(false);
  runningOn.keyFor(true);
  for (int round = 0; round < 3000; ++round) {
    const size_t size = 2 + random() % (round % 10 == 0 ? 3 * kWindowBytes : 700);
    const int specialOneIn = round % 3 == 0 ? 0 : 20 + static_cast<int>(random() % 2000);
    // Exactly the bytes, so that a read past them is caught by the address sanitizer.
    const std::string bytes = randomBytes(&random, size, specialOneIn);
    const size_t from = random() % 3 == 0 ? 0 : random() % (size - 1);
    const size_t to = size - 1;
    const KeyedTally& keys = round % 2 == 0 ? plainKeys : runningOn;
    const int64_t lines = reference::cleanWindowLines(bytes.data(), from, to);
    for (const VectorSide& side : sides()) {
      SCOPED_TRACE(std::string(side.name) + ", round " + std::to_string(round));
      ASSERT_EQ(side.lines(bytes.data(), from, to), lines);
      std::vector<uint64_t> counts(kNumberKeys, 1);  // what came before the window stays
      std::vector<size_t> specials(to - from + 64);
      WindowMarkers markers{
          .counts = counts.data(), .special = keys.special, .specials = specials.data()};
      ASSERT_EQ(side.scan(bytes.data(), from, to, &markers), lines);
      const Expected expected = expectedMarkers(bytes, from, to, markers.inlineEnd, keys.special);
      ASSERT_LE(markers.inlineEnd, to);
      ASSERT_GE(markers.inlineEnd + 80, to);
      ASSERT_EQ(std::vector<size_t>(markers.tails.begin(),
                                    markers.tails.begin() + static_cast<long>(markers.tailCount)),
                expected.tails);
      if (lines == 0) {
        ASSERT_EQ(counts, std::vector<uint64_t>(kNumberKeys, 1));
        continue;
      }
      ASSERT_EQ(std::vector<size_t>(specials.begin(),
                                    specials.begin() + static_cast<long>(markers.specialCount)),
                expected.specials);
      for (size_t key = 0; key < kNumberKeys; ++key) {
        ASSERT_EQ(counts[key], expected.counts[key] + 1) << "key " << key;
      }
      // Taking back a part leaves the rest.
      const size_t cut = from + (to - from) / 2;
      uncountMarkers(bytes.data(), cut, to, &markers);
      const Expected before = expectedMarkers(bytes, from, cut, markers.inlineEnd, keys.special);
      for (size_t key = 0; key < kNumberKeys; ++key) {
        ASSERT_EQ(counts[key], before.counts[key] + 1) << "key " << key;
      }
    }
  }
}

// Every number text of 3 bytes (and the byte after it): a key that is not special names the
// area the plain reading gives, and a special one is a text the plain reading does not take.
TEST(WindowLook, KeysNameTheAreasOfThePlainReading) {
  KeyedTally plainKeys;
  KeyedTally runningOn;
  plainKeys.keyFor(false);
  runningOn.keyFor(true);
  for (uint32_t bytes = 0; bytes < (1u << 24); ++bytes) {
    for (const char after : {'.', '7'}) {
      const char text[4] = {static_cast<char>(bytes), static_cast<char>(bytes >> 8),
                            static_cast<char>(bytes >> 16), after};
      const size_t key = keyOfNumberText(text);
      const int64_t plain = plainAreaNumber({text, 3}, false);
      ASSERT_EQ(plainKeys.special[key] != 0, plain < 0) << bytes;
      if (plain >= 0) {
        ASSERT_EQ(areaOfKey(key), plain) << bytes;
      }
      if (runningOn.special[key] == 0) {
        ASSERT_EQ(areaOfKey(key), plainAreaNumber({text, 4}, true)) << bytes;
      }
    }
  }
}

TEST(WindowLook, HandingOverCountsEachKeyInTheRowItNamesAndClears) {
  ScanState state;
  state.downloads.resize(50);
  KeyedTally tally;
  tally.keyFor(false);
  const auto countText = [&](const char* text, uint64_t times) {
    tally.counts[keyOfNumberText(text)] += times;
  };
  countText("12)", 3);
  countText("7)x", 2);
  countText("999", 4);  // past the rows: counted in the total alone
  countText("0)(", 1);
  tally.handOver(&state);
  EXPECT_EQ(state.totalDownloads, 10);
  EXPECT_EQ(state.downloads[12], 3);
  EXPECT_EQ(state.downloads[7], 2);
  EXPECT_EQ(state.downloads[0], 1);
  tally.handOver(&state);
  EXPECT_EQ(state.totalDownloads, 10);
}

}  // namespace
}  // namespace analysis
