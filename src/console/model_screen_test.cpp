#include "console/model_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/page_model.h"
#include "support/test_support.h"

namespace console {
namespace {

using support::errorNumberOf;

std::string place(int row, int column) {
  return std::to_string(row) + "," + std::to_string(column);
}

// A side that writes down each hook as it is called, with what the model holds at that moment.
class HookLog final : public ModelScreen {
 public:
  explicit HookLog(const PageModel& model) : ModelScreen(model) {}

  std::vector<std::string> calls;

 private:
  // Reads the model at the time of the call, so the log shows the place before the write in
  // itemComing and the place after it in pageChanged.
  std::string cursor() const { return place(model().cursorRow(), model().cursorColumn()); }

  void itemComing(std::string_view item, bool endsLine) override {
    calls.push_back("item '" + std::string(item) + (endsLine ? "' line" : "'") + " at " + cursor());
  }
  void pagesSelected() override {
    calls.push_back("pages " + std::to_string(model().activePage()) + " " +
                    std::to_string(model().visiblePage()));
  }
  void pageCleared() override { calls.push_back("cleared at " + cursor()); }
  void pageChanged() override { calls.push_back("changed at " + cursor()); }
  void toneStarted(int frequency, long double ticks) override {
    // std::to_string writes a double with six decimals, hence "0.500000" in the expected log for
    // half a tick.
    calls.push_back("tone " + std::to_string(frequency) + " for " +
                    std::to_string(static_cast<double>(ticks)));
  }
  void messageLineComing(std::string_view line) override {
    // A count of 1 on the first line shows that the model had taken it before the hook ran.
    calls.push_back("message '" + std::string(line) + "' with " +
                    std::to_string(model().messageLines().size()) + " held");
  }
  void consoleReleased() override {
    calls.push_back("released at " + cursor() + " on page " + std::to_string(model().activePage()));
  }
  void refreshAsked() override { calls.push_back("refresh at " + cursor()); }
};

// The operation works on a TextScreen pointer, so it goes through the public interface and reaches
// the private hooks by way of ModelScreen.
struct Call {
  const char* name;
  std::function<void(TextScreen*)> call;
};

TEST(ModelScreenHooks, EachOperationReachesTheModelThenItsHooks) {
  struct Case {
    Call operation;
    std::vector<std::string> calls;
  };
  // Each case starts at row 7, column 9. Two characters move the cursor to column 11. An item of
  // 73 would need columns 9 to 81, past the 80 there are, so the model breaks the line first and
  // ends at 8,74, while the item hook still reports 7,9.
  const Case cases[] = {
      {{"select", [](TextScreen* s) { s->selectPages(1, 0); }}, {"pages 1 0", "changed at 1,1"}},
      {{"clear", [](TextScreen* s) { s->clearScreen(); }}, {"cleared at 1,1", "changed at 1,1"}},
      {{"move", [](TextScreen* s) { s->moveCursor(3, 4, 1); }}, {"changed at 3,4"}},
      {{"colours", [](TextScreen* s) { s->setColours(14, 1); }}, {}},
      {{"text", [](TextScreen* s) { s->printText("ab"); }},
       {"item 'ab' at 7,9", "changed at 7,11"}},
      {{"line", [](TextScreen* s) { s->printLine("ab"); }},
       {"item 'ab' line at 7,9", "changed at 8,1"}},
      {{"number line", [](TextScreen* s) { s->printNumberLine(-5); }},
       {"item '-5 ' line at 7,9", "changed at 8,1"}},
      {{"item that breaks the line first",
        [](TextScreen* s) { s->printText(std::string(73, 'x')); }},
       {"item '" + std::string(73, 'x') + "' at 7,9", "changed at 8,74"}},
      {{"tone", [](TextScreen* s) { s->playTone(1200, 3); }}, {"tone 1200 for 3.000000"}},
      {{"tone of half a tick", [](TextScreen* s) { s->playTone(37, 0.5L); }},
       {"tone 37 for 0.500000"}},
      {{"tone of no duration", [](TextScreen* s) { s->playTone(1200, 0); }}, {}},
      {{"message line", [](TextScreen* s) { s->printMessageLine("qxvorn: x: why"); }},
       {"message 'qxvorn: x: why' with 1 held"}},
      {{"refresh", [](TextScreen* s) { s->refreshDisplay(); }}, {"refresh at 7,9"}},
      {{"release from page 1",
        [](TextScreen* s) {
          // Page 1 has a cursor of its own at 1,1. The release makes page 0 active again, and its
          // cursor still stands at 7,9.
          s->selectPages(1, 1);
          s->releaseConsole();
        }},
       {"pages 1 1", "changed at 1,1", "released at 7,9 on page 0"}},
      {{"release twice",
        [](TextScreen* s) {
          // The hook follows both calls, so a side that must act just once has to keep its own
          // flag.
          s->releaseConsole();
          s->releaseConsole();
        }},
       {"released at 7,9 on page 0", "released at 7,9 on page 0"}},
  };
  for (const Case& c : cases) {
    // A new screen for each case keeps the log and the cursor free of what earlier cases did.
    HookLog screen(PageModel(/*cursorRow=*/7, /*cursorColumn=*/9));
    c.operation.call(&screen);
    EXPECT_EQ(c.calls, screen.calls) << c.operation.name;
  }
}

// While the display is held the other hooks come as always and pageChanged once, at the release
// of the outermost hold, with the model as it stands then; a hold that changed nothing changes
// nothing at its release.
TEST(ModelScreenHooks, AHeldDisplayChangesOnceAtItsRelease) {
  struct Case {
    Call operation;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{"items held",
        [](TextScreen* s) {
          s->holdDisplay();
          s->printText("ab");
          s->moveCursor(3, 4, 1);
          s->printLine("c");
          s->releaseDisplay();
        }},
       {"item 'ab' at 7,9", "item 'c' line at 3,4", "changed at 4,1"}},
      {{"nested holds",
        [](TextScreen* s) {
          s->holdDisplay();
          s->holdDisplay();
          s->printText("ab");
          s->releaseDisplay();
          s->printText("c");
          s->releaseDisplay();
          s->printText("d");
        }},
       {"item 'ab' at 7,9", "item 'c' at 7,11", "changed at 7,12", "item 'd' at 7,12",
        "changed at 7,13"}},
      {{"a selection and a clear held",
        [](TextScreen* s) {
          s->holdDisplay();
          s->selectPages(1, 1);
          s->clearScreen();
          s->releaseDisplay();
        }},
       {"pages 1 1", "cleared at 1,1", "changed at 1,1"}},
      {{"colours alone held",
        [](TextScreen* s) {
          s->holdDisplay();
          s->setColours(14, 1);
          s->releaseDisplay();
        }},
       {}},
      {{"a release without a hold", [](TextScreen* s) { s->releaseDisplay(); }}, {}},
      {{"a refresh within a hold",
        [](TextScreen* s) {
          s->holdDisplay();
          s->refreshDisplay();
          s->releaseDisplay();
        }},
       {"refresh at 7,9"}},
  };
  for (const Case& c : cases) {
    HookLog screen(PageModel(/*cursorRow=*/7, /*cursorColumn=*/9));
    c.operation.call(&screen);
    EXPECT_EQ(c.calls, screen.calls) << c.operation.name;
  }
}

TEST(ModelScreenHooks, ARefusedOperationChangesNothingAndCallsNoHook) {
  // Frequency 36 appears with and without a duration because a tone of duration 0 calls no hook in
  // any case; the error alone shows that its frequency was checked.
  const Call calls[] = {
      {"page 2", [](TextScreen* s) { s->selectPages(2, 0); }},
      {"row 26", [](TextScreen* s) { s->moveCursor(26, 1, 0); }},
      {"foreground 32", [](TextScreen* s) { s->setColours(32, 0); }},
      {"frequency 36", [](TextScreen* s) { s->playTone(36, 3); }},
      {"frequency 36 without a duration", [](TextScreen* s) { s->playTone(36, 0); }},
      {"duration 65536", [](TextScreen* s) { s->playTone(1200, 65536); }},
  };
  for (const Call& c : calls) {
    HookLog screen(PageModel(7, 9));
    EXPECT_EQ(5, errorNumberOf([&] { c.call(&screen); })) << c.name;
    EXPECT_EQ(std::vector<std::string>{}, screen.calls) << c.name;
    EXPECT_EQ(0, screen.model().activePage()) << c.name;
    EXPECT_EQ(place(7, 9), place(screen.model().cursorRow(), screen.model().cursorColumn()))
        << c.name;
    // 7 is the foreground a new model starts with, so this shows that the refused 32 was not
    // stored.
    EXPECT_EQ(7, screen.model().foreground()) << c.name;
  }
}

TEST(ModelScreenShown, ReportsWhatItsModelWasBuiltWith) {
  EXPECT_FALSE(HookLog(PageModel(1, 1, /*shown=*/false)).isShown());
  EXPECT_TRUE(HookLog(PageModel(1, 1, /*shown=*/true)).isShown());
}

}  // namespace
}  // namespace console
