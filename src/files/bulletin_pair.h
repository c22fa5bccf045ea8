// The two bulletins of a run, written as a pair: each opened on channel 1 of the board's files,
// written line by line and held in turn (holdChannel), then both put in place one right after the
// other (commitHeldFiles). A pair that goes before its commit, as a failure or a stop unwinds the
// run, abandons what it made: every bulletin stays as it was.
#pragma once

#include <string_view>

#include "files/channels.h"

namespace files {

class BulletinPair {
 public:
  explicit BulletinPair(ChannelTable* board) : board_(board) {}
  ~BulletinPair();
  BulletinPair(const BulletinPair&) = delete;
  BulletinPair& operator=(const BulletinPair&) = delete;

  // Opens the next bulletin for writing (openForWriting), on channel 1.
  void open(std::string_view path);
  // The text, then CR LF, to the bulletin open.
  void writeLine(std::string_view line);
  // Writes out and syncs the bulletin open, and holds it for the commit.
  void hold();
  // Puts the held bulletins in place, in the order they were held.
  void commit();

 private:
  static constexpr int kChannel = 1;
  ChannelTable* board_;
  bool committed_ = false;
};

}  // namespace files
