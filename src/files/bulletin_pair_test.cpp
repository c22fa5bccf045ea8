#include "files/bulletin_pair.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/test_support.h"

namespace files {
namespace {

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How far a pair gets before it goes: both old bulletins stay unless it was committed, and no
// file of its own is left beside them.
TEST(BulletinPair, OnlyACommittedPairPutsTheBulletinsInPlace) {
  struct Case {
    const char* name;
    int held;  // bulletins written and held before the pair goes (the next one left open)
    bool committed;
  };
  const Case cases[] = {
      {"gone with the first bulletin open", 0, false},
      {"gone with the first held and the second open", 1, false},
      {"gone with both held", 2, false},
      {"committed", 2, true},
  };
  for (const Case& c : cases) {
    const support::TempFolder folder;
    const std::string areas = folder.write("areas.bbs", "old areas\r\n");
    const std::string ranked = folder.write("ranked.bbs", "old ranked\r\n");
    ChannelTable board;
    {
      BulletinPair pair(&board);
      const std::string paths[] = {areas, ranked};
      for (int k = 0; k < 2 && k <= c.held; ++k) {
        pair.open(paths[k]);
        pair.writeLine("new " + std::to_string(k));
        if (k < c.held) pair.hold();
      }
      if (c.committed) pair.commit();
    }
    EXPECT_EQ(c.committed ? "new 0\r\n" : "old areas\r\n", bytesOf(areas)) << c.name;
    EXPECT_EQ(c.committed ? "new 1\r\n" : "old ranked\r\n", bytesOf(ranked)) << c.name;
    EXPECT_EQ(2u, support::entriesOf(folder.path()).size()) << c.name;
    EXPECT_EQ(nullptr, board.channels[1]) << c.name;
    EXPECT_TRUE(board.heldFiles.empty()) << c.name;
  }
}

}  // namespace
}  // namespace files
