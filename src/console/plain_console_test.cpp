/*
 * Drives a PlainConsole through the TextScreen calls with a temporary file in place of standard
 * error, then compares what the file and the page model hold with what is expected. The console
 * gets a bare pointer and never closes it, so each test declares the stream first and lets it
 * outlive the console. The stream's buffer is larger than anything written here, so text reaches
 * the file only when releaseConsole flushes it. Tests of the echoed bytes therefore release the
 * console before they read the file.
 */
#include "console/plain_console.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace console {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { (void)std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A temporary file that keeps what is written to it in its buffer until it is flushed.
File bufferedFile() {
  // The file vanishes when it is closed. setvbuf has to come before any other use of the stream,
  // and 1 << 16 gives 65536 bytes, so a short text found on disk proves a flush.
  File file(std::tmpfile());
  if (file == nullptr || std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16) != 0) std::abort();
  return file;
}

// What has reached the file itself, leaving the stream's buffer alone.
std::string onDisk(std::FILE* file) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) std::abort();
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  // pread goes by descriptor from offset 0, so it neither flushes the stream nor moves the
  // position it writes at. An empty file reads 0 bytes, which equals its size, and gives an empty
  // text.
  if (pread(fileno(file), bytes.data(), bytes.size(), 0) != status.st_size) std::abort();
  return bytes;
}

TEST(PlainConsoleEcho, ItemsOnPageZeroGoToTheStreamAsTheModelPlacesThem) {
  struct Case {
    const char* name;
    std::function<void(TextScreen*)> steps;
    std::string written;
  };
  // Each case runs on its own file and console, so every one starts on page 0 at row 1, column 1.
  const Case cases[] = {
      {"items and line breaks",
       [](TextScreen* s) {
         s->printText("ab");
         s->printText("c");
         s->printLine("de");
         s->printNumberLine(62);
         s->printNumberLine(-5);
       },
       "abcde\n 62 \n-5 \n"},
      {"an item that does not fit breaks the line first",
       [](TextScreen* s) {
         // 78 dots leave the cursor in column 79; "xyz" would end in column 81, so the line breaks
         // before it.
         s->printText(std::string(78, '.'));
         s->printLine("xyz");
       },
       std::string(78, '.') + "\nxyz\n"},
      {"a number item follows the same rule",
       [](TextScreen* s) {
         // 77 dots leave the cursor in column 78, and the number with its two blanks takes four
         // cells, which would also end in column 81.
         s->printText(std::string(77, '.'));
         s->printNumberLine(62);
       },
       std::string(77, '.') + "\n 62 \n"},
      {"a long item from column 1 runs on unbroken",
       [](TextScreen* s) { s->printText(std::string(100, '#')); }, std::string(100, '#')},
      {"page 1 writes nothing, page 0 again does",
       [](TextScreen* s) {
         // Page 0 keeps its own cursor, so "after" starts in column 1 of the line below "before"
         // and needs no break.
         s->printLine("before");
         s->selectPages(1, 1);
         s->printLine("page one");
         s->printNumberLine(1);
         s->selectPages(0, 1);
         s->printText("after");
       },
       "before\nafter"},
      {"codes go out as they are, without escapes",
       [](TextScreen* s) {
         s->setColours(30, 4);
         s->clearScreen();
         s->moveCursor(5, 1, 1);
         s->playTone(1200, 3);
         s->printText("\xB3\xC4\x1B");
       },
       "\xB3\xC4\x1B"},
      {"a message line follows the trap's lines whole, in the order written",
       [](TextScreen* s) {
         s->setColours(14, 1);
         // This item ends in a blank and the number item begins with one, hence the two blanks
         // before 76 in the expected text.
         s->printText("Unspecified error has occurred.... Error ");
         s->printNumberLine(76);
         s->printLine("Please check the location of all files, and whether the drive is ready.");
         s->printMessageLine("qxvorn: " + std::string(90, 'x') + ": No such file or directory");
       },
       "Unspecified error has occurred.... Error  76 \n"
       "Please check the location of all files, and whether the drive is ready.\n"
       "qxvorn: " +
           std::string(90, 'x') + ": No such file or directory\n"},
      {"a message line needs no page 0",
       [](TextScreen* s) {
         s->selectPages(1, 1);
         s->printMessageLine("qxvorn: why");
       },
       "qxvorn: why\n"},
  };
  for (const Case& c : cases) {
    const File output = bufferedFile();
    PlainConsole console(output.get());
    c.steps(&console);
    console.releaseConsole();
    EXPECT_EQ(c.written, onDisk(output.get())) << c.name;
  }
}

TEST(PlainConsoleEcho, TheModelHoldsWhatWasEchoed) {
  const File output = bufferedFile();
  PlainConsole console(output.get());
  // The nine characters take columns 10 to 18 of row 3, and the line break moves the cursor on to
  // row 4.
  console.moveCursor(3, 10, kVisibilityUnchanged);
  console.printLine("trap line");
  EXPECT_EQ("trap line", console.model().textAt(3, 10, 9, /*page=*/0));
  EXPECT_EQ(4, console.model().cursorRow());
}

TEST(PlainConsoleEcho, AMessageLineTakesNoCell) {
  const File output = bufferedFile();
  PlainConsole console(output.get());
  console.printLine("trap line");
  console.printMessageLine("qxvorn: qxvorn.cfg: No such file or directory");
  EXPECT_EQ(std::vector<std::string>{"qxvorn: qxvorn.cfg: No such file or directory"},
            console.model().messageLines());
  // Row 2 stays blank and the cursor stays at its start: the message is kept in the model's list
  // of message lines, not on a page.
  EXPECT_EQ(std::string(80, ' '), console.model().textAt(2, 1, 80, /*page=*/0));
  EXPECT_EQ(2, console.model().cursorRow());
  EXPECT_EQ(1, console.model().cursorColumn());
}

TEST(PlainConsoleRelease, FlushesTheStreamAndShowsPageZero) {
  const File output = bufferedFile();
  PlainConsole console(output.get());
  console.selectPages(1, 1);
  console.selectPages(0, 0);
  console.printLine("last word");
  // Nothing on disk yet shows that the line still sits in the buffer, so the bytes found after the
  // release come from its flush.
  EXPECT_EQ("", onDisk(output.get()));
  console.releaseConsole();
  EXPECT_EQ("last word\n", onDisk(output.get()));
  EXPECT_TRUE(console.model().cursorShown());
}

TEST(PlainConsoleShown, IsNeverShown) {
  const File output = bufferedFile();
  EXPECT_FALSE(PlainConsole(output.get()).isShown());
}

}  // namespace
}  // namespace console
