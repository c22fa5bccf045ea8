#include "text/stop_request.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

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

}  // namespace
}  // namespace text
