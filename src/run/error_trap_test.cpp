#include "run/error_trap.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/recording_screen.h"
#include "support/test_support.h"
#include "text/channels.h"

namespace run {
namespace {

// The run and --show end through the one guarded runner: what each kind of ending leaves.
TEST(RunGuarded, EachEndingGivesItsStatusAndHandsTheConsoleBack) {
  struct Case {
    const char* name;
    std::function<void()> work;
    int status;
    std::vector<std::string> messageLines;
    int tones;
  };
  const Case cases[] = {
      {"a complete run", [] {}, 0, {}, 0},
      {"a numbered error goes to the trap",
       [] { text::raiseError(text::kDiskFull, {.path = "areas.bbs"}); },
       61,
       {"qxvorn: areas.bbs: the disk is full"},
       1},
      {"a stop request prints nothing",
       [] { text::raiseError(0, {.signal = 15}); },
       128 + 15,
       {},
       0},
      {"a failure with no number", [] { throw std::runtime_error("out of threads"); }, 1, {}, 0},
      {"memory refused is error 7, told in words",
       [] { throw std::bad_alloc(); },
       7,
       {"qxvorn: out of memory"},
       1},
  };
  for (const Case& c : cases) {
    support::RecordingScreen screen{/*cursorRow=*/3, /*cursorColumn=*/1, /*shown=*/false};
    analysis::RunState state;
    support::TempFolder folder;
    const std::string path = (folder.path() / "areas.bbs").string();
    text::openForWriting(&state.channels, path, 1);
    text::writeLine(&state.channels, 1, "new");
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.status, runGuarded(&state, &screen, c.work)) << c.name;
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(screen.released()) << c.name;
    EXPECT_EQ(c.messageLines, screen.model().messageLines()) << c.name;
    EXPECT_EQ(c.tones, screen.toneCount()) << c.name;
    EXPECT_EQ(nullptr, state.channels.channels[1]) << c.name << ": every channel closed";
    // Only a complete run puts the bulletin in place.
    EXPECT_EQ(c.status == 0, support::entriesOf(folder.path()).size() == 1) << c.name;
    EXPECT_EQ(c.status == 1 ? "qxvorn: out of threads\n" : "", stderrText) << c.name;
  }
}

}  // namespace
}  // namespace run
