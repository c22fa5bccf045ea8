// Sequential text files read and written a line at a time through numbered channels 1 to 255.
// Every failure raises a numbered text::RunError that names the file concerned by the path it was
// opened under; nothing here returns an error code.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/descriptor.h"
#include "files/file_identity.h"
#include "files/read_file.h"
#include "text/text_ops.h"

namespace files {

struct FileChannel;  // one open file: its mode, descriptor, block buffer and flags

// The channels of one run. Files named in `protectedFiles` are never opened for writing.
struct ChannelTable {
  ChannelTable();
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  std::array<std::unique_ptr<FileChannel>, 256> channels;  // index 1 to 255
  struct ProtectedFile {
    FileIdentity identity;
    std::string refusal;  // the reason an open for writing gives
  };
  std::vector<ProtectedFile> protectedFiles;
  // Where an empty path asked for comes from, for the error of its open to name: a file and its
  // line. No file when that is not known.
  std::string emptyPathFile;
  int64_t emptyPathLine = 0;
  std::vector<Descriptor> heldLocks;  // see lockFolderOf
  // Files written in full and waiting to be put in place together (holdChannel).
  std::vector<std::unique_ptr<FileChannel>> heldFiles;
};

// Opens the file for reading on the channel (the file itself: read_file.h).
void openForReading(ChannelTable* table, std::string_view path, int channel);
// The path the channel was opened under, as it was asked for.
const std::string& channelPath(ChannelTable* table, int channel);
// Takes an exclusive lock (flock) on the folder that holds the file open for reading on
// `channel` (on the file itself where the folder may not be read), held until the table goes
// away, whether the channel is closed or not: a file saved by rename meanwhile does not free it.
// Raises 70 at once, with the host's EWOULDBLOCK, when another process holds the lock, and 70
// with the host's reason when the host refuses it otherwise.
void lockFolderOf(ChannelTable* table, int channel);

// Creates or replaces the file. The new content goes to a new file in the same folder, which
// takes the old one's place whole at the close (replacement.h); until then the old file stays
// as it was. A file that exists must be writable (75 otherwise, and the folder is never used to
// get around that); only where its folder refuses a new file (or root may not give a new file the
// old one's owner) is it written in place: its new content is gathered in memory and written over
// the old one at the close. The last component may be a
// symbolic link owned by the running user or by root, whose target is replaced; any other link
// raises 75. A path naming a protected file raises 75 and touches nothing.
void openForWriting(ChannelTable* table, std::string_view path, int channel);
// Makes every check that openForWriting makes without making or changing a file, raising what
// it would raise: the name's rules, the protected files, the links and folders on the way, an
// existing file that may not be written (opened for writing to see, never truncated, written or
// locked), a folder that takes no new file (asked of the host with faccessat).
void checkForWriting(ChannelTable* table, std::string_view path);
// Writes out the channel opened with openForWriting and syncs its new file, without putting it
// in place: it is kept in the table until commitHeldFiles (the channel number is free again), and
// dropped, the old file as it was, by abandonAllChannels. A file opened later for the same place
// drops the held one.
void holdChannel(ChannelTable* table, int channel);
// Puts the held files in place one right after the other, in the order they were held, the
// files written in place last (the whole content over the old one, room reserved first; a
// failure after the first byte cuts it back to its last whole line). A failure raises; a file
// put in place before it stays the new one, one after it stays as it was. Raises no stop
// request: what it began, it finishes.
void commitHeldFiles(ChannelTable* table);

// Returns the next line without its line end. A CR ends a line and takes one LF after it
// along; a lone LF stays in the line; NULs vanish; byte 26 ends the data. Raises 62 when
// nothing remains, 5 for a line longer than text::kMaxLineLength bytes, naming it by `lineNumber`
// (counted from 1; 0 when the caller does not count lines).
text::Text readLine(ChannelTable* table, int channel, int64_t lineNumber = 0);
// -1 when nothing remains to be read, 0 otherwise; never consumes data.
int atEndOfFile(ChannelTable* table, int channel);

void writeText(ChannelTable* table, int channel, std::string_view text);
// The text, then CR LF.
void writeLine(ChannelTable* table, int channel, std::string_view text);

// Writes out what is buffered, puts a replaced file in place, and closes; a channel that is not
// open is ignored. A failure leaves the old file as it was.
void closeChannel(ChannelTable* table, int channel);
void closeAllChannels(ChannelTable* table);
// Closes every channel of a run that failed or was stopped, and drops the held files, without
// finishing what is being written: a file being replaced keeps its old content whole and the new
// file goes; a file to be written in place was not touched yet. Raises nothing.
void abandonAllChannels(ChannelTable* table);

// Keeps the existing file at `path` from ever being opened for writing (the log, the
// configuration): such an open raises 75 with `refusal` as its reason. A path that names no
// existing file is ignored.
void protectFile(ChannelTable* table, std::string_view path, std::string_view refusal);

// The bytes held of the file on the channel and their consumption (ReadFile::heldBytes and
// ReadFile::consume); mixing with readLine is allowed.
std::string_view peekBufferedBytes(ChannelTable* table, int channel);
void consumeBytes(ChannelTable* table, int channel, size_t count);

}  // namespace files
