#include "console/terminal_strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/styled_text.h"

namespace console {
namespace {

// Standard output of a test is a pipe: the ANSI form, the strings a console takes once its
// virtual terminal sequences are on.
TEST(TerminalStringsOnWindows, TheAnsiFormHasTheConsolesSequencesInPcColours) {
  ASSERT_TRUE(lookUpAnsiTerminal());
  const TerminalStrings strings = terminalStrings(/*utf8=*/true, /*colours=*/true);
  EXPECT_EQ("\x1b[0m", strings.reset);
  EXPECT_EQ("\x1b[H\x1b[2J", strings.clear);
  EXPECT_EQ("\x1b[5m", strings.blink);
  EXPECT_FALSE(strings.brightAsBold);
  struct Case {
    int colour;
    const char* foreground;
  };
  // The PC swaps blue and red, cyan and brown against the terminal's order.
  const Case cases[] = {{0, "\x1b[30m"}, {1, "\x1b[34m"},  {4, "\x1b[31m"},
                        {6, "\x1b[33m"}, {7, "\x1b[37m"},  {8, "\x1b[90m"},
                        {9, "\x1b[94m"}, {14, "\x1b[93m"}, {15, "\x1b[97m"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.foreground, strings.foreground[static_cast<size_t>(c.colour)]) << c.colour;
  }
  EXPECT_EQ("\x1b[44m", strings.background[1]);
  EXPECT_EQ("\x1b[46m", strings.background[3]);
  // Yellow on blue, blinking: what the trap's lines and --show send.
  EXPECT_EQ("\x1b[5m\x1b[93m\x1b[44m", colourStrings(14 + 16, 1, strings));
}

TEST(TerminalStringsOnWindows, WithoutColoursTheAttributesStay) {
  ASSERT_TRUE(lookUpAnsiTerminal());
  const TerminalStrings strings = terminalStrings(/*utf8=*/true, /*colours=*/false);
  EXPECT_EQ("\x1b[0m", strings.reset);
  EXPECT_EQ("\x1b[5m", strings.blink);
  for (const std::string& colour : strings.foreground) EXPECT_EQ("", colour);
  for (const std::string& colour : strings.background) EXPECT_EQ("", colour);
}

TEST(TerminalStringsOnWindows, CapabilitiesSentByName) {
  ASSERT_TRUE(lookUpAnsiTerminal());
  EXPECT_TRUE(hasCapability("smcup"));
  EXPECT_FALSE(hasCapability("acsc"));
  std::FILE* sent = std::tmpfile();
  ASSERT_NE(nullptr, sent);
  sendCapability(sent, "setaf", 12);
  sendCapability(sent, "bel");
  sendCapability(sent, "nonsense");
  std::rewind(sent);
  char bytes[32] = {};
  const size_t count = std::fread(bytes, 1, sizeof bytes, sent);
  std::fclose(sent);
  EXPECT_EQ("\x1b[94m\a", std::string(bytes, count));
}

}  // namespace
}  // namespace console
