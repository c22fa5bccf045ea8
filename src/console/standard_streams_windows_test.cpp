#include "console/standard_streams.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "text/run_error.h"

namespace console {
namespace {

// Standard output made the write end of a pipe for the test's length.
class PipedOutput {
 public:
  PipedOutput() {
    EXPECT_NE(0, CreatePipe(&read_, &write_, nullptr, 1 << 16));
    saved_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, write_);
  }
  ~PipedOutput() {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    closeReading();
    CloseHandle(write_);
  }
  PipedOutput(const PipedOutput&) = delete;
  PipedOutput& operator=(const PipedOutput&) = delete;

  std::string read(DWORD count) {
    std::string bytes(count, '\0');
    DWORD got = 0;
    EXPECT_NE(0, ReadFile(read_, bytes.data(), count, &got, nullptr));
    bytes.resize(got);
    return bytes;
  }
  void closeReading() {
    if (read_ != nullptr) CloseHandle(read_);
    read_ = nullptr;
  }

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
  HANDLE saved_ = nullptr;
};

TEST(StandardStreamsOnWindows, APipeIsNoTerminalAndTakesTheBytesAsTheyAre) {
  PipedOutput pipe;
  EXPECT_FALSE(standardOutputIsTerminal());
  // No CR comes before the LF, nothing ends at a byte 26.
  const std::string bytes(
      "a\nb\r\n\x1a"
      "c",
      6);
  EXPECT_TRUE(writeStandardOutput(bytes));
  EXPECT_EQ(bytes, pipe.read(64));
}

// A reader that has gone: the failure of a write to standard output, with the system's code.
TEST(StandardStreamsOnWindows, AReaderThatHasGoneIsAFailedWrite) {
  PipedOutput pipe;
  pipe.closeReading();
  text::RunError error;
  try {
    (void)writeStandardOutput("lost\n");
    ADD_FAILURE() << "the write did not fail";
  } catch (const text::RunError& raised) {
    error = raised;
  }
  EXPECT_EQ(text::kPathFileAccessError, error.number);
  EXPECT_TRUE(error.hostError == ERROR_NO_DATA || error.hostError == ERROR_BROKEN_PIPE)
      << error.hostError;
  EXPECT_EQ(text::kStandardOutput, error.path);
}

}  // namespace
}  // namespace console
