#include "text/stop_request.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/test_support.h"
#include "text/channels.h"
#include "text/file_channel.h"

namespace text {
namespace {

TEST(WindowRedraw, OnceForEachChangeOnTheThreadThatMadeIt) {
  int redraws = 0;
  {
    const WindowRedraw redraw([&] { redraws += 1; });
    redrawIfWindowChanged();
    EXPECT_EQ(0, redraws) << "no change noted";
    noteWindowChange();
    noteWindowChange();
    std::thread([] { redrawIfWindowChanged(); }).join();
    EXPECT_EQ(0, redraws) << "another thread draws nothing, and leaves the change";
    redrawIfWindowChanged();
    EXPECT_EQ(1, redraws) << "two changes before a look: one redraw";
    redrawIfWindowChanged();
    EXPECT_EQ(1, redraws) << "nothing changed since";
    noteWindowChange();
  }
  redrawIfWindowChanged();
  EXPECT_EQ(1, redraws) << "a change noted after the redraw went draws nothing";
}

// A change during the read of a file is drawn at the next block, not at the end of the file: a
// redraw that notes a change of its own is run once for every block after the first.
TEST(WindowRedraw, AtEveryBlockOfAFileRead) {
  const support::TempFolder folder;
  const size_t blocks = 5;
  const std::string line(1023, 'x');
  std::string bytes;
  while (bytes.size() < blocks * kBlockSize) bytes += line + "\r\n";
  const std::string path = folder.write("log", bytes);
  ChannelTable channels;
  int redraws = 0;
  const WindowRedraw redraw([&] {
    redraws += 1;
    noteWindowChange();
  });
  noteWindowChange();
  openForReading(&channels, path, 1);
  int64_t lines = 0;
  while (atEndOfFile(&channels, 1) == 0) (void)readLine(&channels, 1, ++lines);
  closeChannel(&channels, 1);
  EXPECT_EQ(static_cast<int64_t>(bytes.size() / (line.size() + 2)), lines);
  EXPECT_GE(redraws, static_cast<int>(blocks));
  redrawIfWindowChanged();  // the change the last redraw noted, taken here
}

}  // namespace
}  // namespace text
