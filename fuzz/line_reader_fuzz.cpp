// The line reader over arbitrary bytes: every readLine, end test and direct buffer read must
// give what the plain byte-by-byte model gives, across block boundaries and the longest line.
//
// Input: one byte choosing the filler and the channel, one byte of filler offset, two bytes
// seeding the order of operations, then the file's own bytes.
#include <cstdint>
#include <string>

#include "files/channels.h"
#include "fuzz_support.h"
#include "reference_reader.h"
#include "text/run_error.h"

namespace {

// A line as the reader hands it out never holds a NUL or a byte 26, and every CR in it stands
// right after an LF.
void checkLineShape(const std::string& line) {
  for (size_t at = 0; at < line.size(); ++at) {
    FUZZ_CHECK(line[at] != '\0' && line[at] != '\x1a', "line holds byte %d at %zu", line[at], at);
    if (line[at] == '\r') FUZZ_CHECK(at > 0 && line[at - 1] == '\n', "lone CR at %zu", at);
  }
}

int errorOf(const text::RunError& error) { return error.number; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Tape tape(data, size);
  const uint8_t shape = tape.byte();
  const uint8_t offset = tape.byte();
  fuzz::Choices choices{tape.word() + 1u};
  const std::string filler = fuzz::fillerBefore(shape & 3, offset);
  const std::string file = filler + std::string(tape.rest());
  const std::string path = fuzz::writeScratchFile("input", file);
  const int channel = (shape & 4) ? 255 : 1;

  fuzz::ReferenceReader model(file);
  files::ChannelTable table;
  files::openForReading(&table, path, channel);
  // The whole lines of a filler of lines are passed over at once on both sides, not read one by
  // one: what is tried is the line that the input's own bytes continue, where the block ends.
  // The long line of the other filler is read as it stands.
  if ((shape & 3) == 1 || (shape & 3) == 2) {
    const size_t wholeLines = filler.rfind('\n') + 1;
    const std::string_view held = files::peekBufferedBytes(&table, channel);
    FUZZ_CHECK(held.size() >= wholeLines &&
                   held.substr(0, wholeLines) == model.rest().substr(0, wholeLines),
               "the first block holds %zu bytes, not the filler's %zu", held.size(), wholeLines);
    files::consumeBytes(&table, channel, wholeLines);
    model.skip(wholeLines);
  }

  bool done = false;
  int linesPastEnd = 0;
  for (size_t step = 0; !done && step < 4 * file.size() + 64; ++step) {
    switch (choices.below(4)) {
      case 0:
      case 1: {
        const fuzz::ModelLine expected = model.readLine();
        int error = 0;
        std::string line;
        try {
          line = files::readLine(&table, channel);
        } catch (const text::RunError& raised) {
          error = errorOf(raised);
        }
        FUZZ_CHECK(error == expected.error, "readLine raised %d, the model %d at byte %zu", error,
                   expected.error, model.position());
        if (error == 5) {
          done = true;
          break;
        }
        if (error == 62) {
          done = ++linesPastEnd > 2;
          break;
        }
        checkLineShape(line);
        FUZZ_CHECK(line == expected.text, "line of %zu bytes differs from the model's %zu",
                   line.size(), expected.text.size());
        break;
      }
      case 2: {
        const bool atEnd = files::atEndOfFile(&table, channel) == -1;
        FUZZ_CHECK(atEnd == model.atEnd(), "end test %d, model %d at byte %zu", atEnd,
                   model.atEnd(), model.position());
        break;
      }
      default: {
        const std::string_view buffered = files::peekBufferedBytes(&table, channel);
        FUZZ_CHECK(buffered.empty() == model.atEnd(), "peek of %zu bytes at byte %zu of %zu",
                   buffered.size(), model.position(), model.rest().size());
        FUZZ_CHECK(buffered == model.rest().substr(0, buffered.size()),
                   "peeked bytes differ at byte %zu", model.position());
        const size_t count = choices.below(buffered.size() + 1);
        files::consumeBytes(&table, channel, count);
        model.skip(count);
        break;
      }
    }
  }
  files::closeAllChannels(&table);
  return 0;
}
