#include "analysis/line_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis/window_look.h"
#include "support/window_reference.h"

namespace analysis {
namespace {

using reference::CleanStretch;
using FindStretch = CleanStretch (*)(std::string_view);
using FindParens = size_t (*)(const char*, size_t, size_t, size_t*, size_t, size_t*);

// The stretch by the plain reading first, then by the passes' look (windowLines) and by the
// look of every side this processor runs.
template <size_t kSide>
int64_t sideLines(const char* data, size_t from, size_t to) {
  size_t count = 0;
  const auto sides = vectorSides(&count);
  return kSide < count ? sides[kSide].lines(data, from, to)
                       : reference::cleanWindowLines(data, from, to);
}

std::vector<FindStretch> stretchVersions() {
  return {reference::findCleanStretch<>,
          reference::findCleanStretch<windowLines>,
          reference::findCleanStretch<sideLines<0>>,
          reference::findCleanStretch<sideLines<1>>,
          reference::findCleanStretch<sideLines<2>>,
          reference::findCleanStretch<sideLines<3>>};
}

// The side of the process, then every side this processor runs.
std::vector<FindParens> parenVersions() {
  std::vector<FindParens> versions = {findParens};
  size_t count = 0;
  const auto sides = vectorSides(&count);
  for (size_t k = 0; k < count; ++k) versions.push_back(sides[k].parens);
  return versions;
}

// Where the last line end at or before `limit` leaves off: after its CR, and its LF if one follows.
size_t afterLastCrBefore(const std::string& bytes, size_t limit) {
  // rfind also matches at the position it is given, so limit - 1 leaves out a CR at limit itself,
  // as a window [from, limit) does. A CR must come before limit. When it is the last byte,
  // bytes[cr + 1] reads the string's terminating NUL, which is allowed.
  const size_t cr = bytes.rfind('\r', limit - 1);
  return cr + 1 + (bytes[cr + 1] == '\n' ? 1 : 0);
}

TEST(LineWindows, StretchOfWholeWindowsUpToTheFirstUncleanOne) {
  std::string records;
  while (records.size() < 3 * kWindowBytes) records += "(AREA 1) abc\r\n";  // 15 bytes a line
  // The extra byte is the follower that takeCleanWindows sets aside: 32769 bytes give 32768 usable
  // ones, exactly two full windows.
  const std::string twoWindows = records.substr(0, 2 * kWindowBytes + 1);
  const auto with = [&](size_t at, const std::string& piece) {
    std::string bytes = records.substr(0, 2 * kWindowBytes + 1);
    // Overwrites in place, so the other line ends keep their positions and expected lengths can be
    // taken from twoWindows. A piece running past the end lengthens the string: 16444 bytes put at
    // 16344 end at 32788, 19 past the old size.
    bytes.replace(at, piece.size(), piece);
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    size_t length;  // the lines are then the CRs in the stretch
  };
  // An unclean byte costs its whole window: the stretch falls back to the last line end of the
  // window before, or to 0 when it is in the first.
  const Case cases[] = {
      {"every window clean", twoWindows, afterLastCrBefore(twoWindows, twoWindows.size() - 1)},
      {"a NUL in the second window", with(kWindowBytes + 100, std::string(1, '\0')),
       afterLastCrBefore(twoWindows, kWindowBytes)},
      {"a NUL in the first window", with(100, std::string(1, '\0')), 0},
      {"a byte 26 in the second window", with(kWindowBytes + 100, "\x1a"),
       afterLastCrBefore(twoWindows, kWindowBytes)},
      {"a byte 26 in the last chunk of the first window", with(kWindowBytes - 2, "\x1a"), 0},
      {"a byte 26 right after a CR LF", with(kWindowBytes + 10, "\x1a"),
       afterLastCrBefore(twoWindows, kWindowBytes)},
      {"a byte 26 as the last byte only follows a CR", "abc\r\nabc\r\x1a", 9},
      {"a CR after a kept LF", with(kWindowBytes + 3, "\n\r"),
       afterLastCrBefore(twoWindows, kWindowBytes)},
      {"a CR after a kept LF across the window end", with(kWindowBytes - 1, "\n\r"), 0},
      {"empty lines are clean", with(kWindowBytes + 3, "\r\n\r\n"),
       afterLastCrBefore(twoWindows, twoWindows.size() - 1)},
      {"a lone LF is clean", with(kWindowBytes + 3, "\n"),
       afterLastCrBefore(twoWindows, twoWindows.size() - 1)},
      {"an LF that begins the stretch, CR after it", "\n\r" + twoWindows, 0},
      {"a window without a line end", with(10, std::string(2 * kWindowBytes - 20, 'x')), 0},
      {"a window without a line end after a clean one",
       with(kWindowBytes - 40, std::string(kWindowBytes + 60, 'x')),
       afterLastCrBefore(twoWindows, kWindowBytes - 40)},
      {"the last byte only follows a CR", "abc\r\nabc\r", 5},
      {"a CR LF at the very end", "abc\r\nabc\r\n", 10},
      {"one byte", "\r", 0},
  };
  for (const Case& c : cases) {
    for (const FindStretch find : stretchVersions()) {
      const CleanStretch stretch = find(c.bytes);
      EXPECT_EQ(c.length, stretch.length) << c.name;
      // Counted in the case's own bytes, not in twoWindows, since some pieces add or overwrite
      // CRs.
      EXPECT_EQ(
          std::count(c.bytes.begin(), c.bytes.begin() + static_cast<ptrdiff_t>(c.length), '\r'),
          stretch.lines)
          << c.name;
    }
  }
}

// A window for takeCleanWindows that records what it is handed.
struct WindowsSeen {
  struct Taken {
    size_t lineStart, from, lastCr;
    int64_t lines;
    bool operator==(const Taken&) const = default;
  };
  std::vector<Taken> taken;
  int64_t lookAt(const char* data, size_t from, size_t to) const {
    return reference::cleanWindowLines(data, from, to);
  }
  bool takeLines(const char*, size_t lineStart, size_t from, size_t lastCr, int64_t lines) {
    taken.push_back({lineStart, from, lastCr, lines});
    return true;
  }
};

TEST(LineWindows, EachWindowHandsOverItsLinesFromTheLastLineStart) {
  std::string bytes;
  while (bytes.size() < 3 * kWindowBytes + 500) bytes += "(AREA 12) abcdefghijk\r\n";  // 23 bytes
  bytes[2 * kWindowBytes + 100] = '\0';  // the third window is not clean
  const auto crsIn = [&](size_t from, size_t to) {
    return static_cast<int64_t>(std::count(bytes.begin() + static_cast<ptrdiff_t>(from),
                                           bytes.begin() + static_cast<ptrdiff_t>(to), '\r'));
  };
  // With 23-byte lines the first window's last CR is at 16374, so the next line starts at 16376, 8
  // bytes before the second window. That window must be handed 16376 as its lineStart, or the line
  // across the boundary would lose its beginning.
  const size_t lastCr0 = bytes.rfind('\r', kWindowBytes - 1);
  const size_t lastCr1 = bytes.rfind('\r', 2 * kWindowBytes - 1);
  WindowsSeen windows;
  EXPECT_EQ(afterLastCrBefore(bytes, 2 * kWindowBytes), takeCleanWindows(bytes, &windows));
  const std::vector<WindowsSeen::Taken> expected = {
      {0, 0, lastCr0, crsIn(0, kWindowBytes)},
      {lastCr0 + 2, kWindowBytes, lastCr1, crsIn(kWindowBytes, 2 * kWindowBytes)},
  };
  EXPECT_EQ(expected, windows.taken);

  // Now the unclean window comes first, so nothing is taken.
  WindowsSeen none;
  EXPECT_EQ(0u, takeCleanWindows(std::string_view(bytes).substr(2 * kWindowBytes), &none));
  EXPECT_TRUE(none.taken.empty());
}

TEST(LineWindows, EveryStretchVersionAgreesWithThePlainOneOnRandomBytes) {
  std::mt19937_64 random(99);
  // Mostly plain bytes and line ends, so that windows are often clean; a rare NUL or LF CR.
  int accepted = 0;
  const char common[] = {'a', 'b', ' ', '(', '\r', 'c', 'd', 'x'};
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % (3 * kWindowBytes), 'q');
    for (char& byte : bytes) {
      const uint64_t roll = random() % 100'000;
      byte = roll == 0 ? '\0' : roll < 3 ? '\n' : common[roll % sizeof common];
    }
    if (round % 3 == 0 && !bytes.empty()) bytes[random() % bytes.size()] = '\0';
    if (round % 5 == 0 && !bytes.empty()) bytes[random() % bytes.size()] = '\x1a';
    const CleanStretch stretch = reference::findCleanStretch(bytes);
    for (const FindStretch find : stretchVersions()) {
      EXPECT_EQ(stretch, find(bytes)) << "round " << round;
    }
    accepted += stretch.lines > 0 ? 1 : 0;
  }
  EXPECT_GT(accepted, 100);
}

// The look of every side (window_look.h) against cleanWindowLines, on windows with one LF
// CR or one byte 26 placed anywhere, which must be seen wherever it falls in its chunk.
TEST(LineWindows, TheLeanLookOfEverySideSeesEachUncleanByte) {
  std::mt19937_64 random(31);
  const char common[] = {'a', '(', ' ', '(', '\r', 'c', 'A', 'x'};
  size_t sideCount = 0;
  const auto sides = vectorSides(&sideCount);
  int clean = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes(kWindowBytes + 100, ' ');
    for (char& byte : bytes) {
      const uint64_t roll = random() % 50'000;
      byte = roll == 0 ? '\0' : common[roll % sizeof common];
    }
    // Windows of every length and offset: half of them clean (no LF CR, no NUL), the others
    // with one LF CR or one byte 26 anywhere.
    std::replace(bytes.begin(), bytes.end(), '\n', 'b');
    const size_t from = random() % 100;
    const size_t to = from + 2 + random() % (kWindowBytes - 100);
    if (round % 4 == 1) bytes.replace(from + random() % (to - from - 1), 3, "x\n\r");
    if (round % 4 == 3) bytes[from + random() % (to - from)] = '\x1a';
    const int64_t lines = reference::cleanWindowLines(bytes.data(), from, to);
    if (round % 2 == 1) {
      EXPECT_EQ(0, lines) << "round " << round;
    }
    clean += lines > 0 ? 1 : 0;
    for (size_t k = 0; k < sideCount; ++k) {
      EXPECT_EQ(lines, sides[k].lines(bytes.data(), from, to))
          << sides[k].name << ", round " << round;
    }
  }
  EXPECT_GT(clean, 100);
}

TEST(LineWindows, EveryParenInOrderWithinTheCapacity) {
  std::mt19937_64 random(3);
  std::string bytes(5000, ' ');
  for (char& byte : bytes) byte = random() % 3 == 0 ? '(' : 'a';
  // Fills whole 64-byte chunks with "(", so one chunk can use up the smallest capacity.
  bytes.replace(1000, 200, std::string(200, '('));  // more than a chunk holds
  std::vector<size_t> wanted;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '(') wanted.push_back(i);
  }
  for (const FindParens find : parenVersions()) {
    // A further chunk is taken only while 64 more positions fit: at capacity 100 a call stops once
    // it holds more than 36.
    for (const size_t capacity : {64u, 100u, 2048u}) {
      // The last start leaves 10 bytes, which only the byte-by-byte tail handles.
      for (const size_t from : {0u, 1u, 63u, 4990u}) {
        std::vector<size_t> found;
        std::vector<size_t> positions(capacity);
        // Each call resumes where the last one stopped. With room for 64 positions it passes at
        // least one chunk or reaches the end, so the loop finishes.
        for (size_t next = from; next < bytes.size();) {
          const size_t count =
              find(bytes.data(), next, bytes.size(), positions.data(), capacity, &next);
          // Stops the test before the insert could read past the buffer.
          ASSERT_LE(count, capacity);
          found.insert(found.end(), positions.begin(),
                       positions.begin() + static_cast<ptrdiff_t>(count));
        }
        // wanted is in increasing order, so comparing whole vectors catches a lost, repeated or
        // misordered position where two calls meet.
        const std::vector<size_t> expected(std::lower_bound(wanted.begin(), wanted.end(), from),
                                           wanted.end());
        EXPECT_EQ(expected, found) << "capacity " << capacity << " from " << from;
      }
    }
  }
}

}  // namespace
}  // namespace analysis
