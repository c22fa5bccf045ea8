#include "files/bulletin_pair.h"

#include "files/channels.h"

namespace files {

BulletinPair::~BulletinPair() {
  if (!committed_) abandonAllChannels(board_);
}

void BulletinPair::open(std::string_view path) { openForWriting(board_, path, kChannel); }

void BulletinPair::writeLine(std::string_view line) { files::writeLine(board_, kChannel, line); }

void BulletinPair::hold() { holdChannel(board_, kChannel); }

void BulletinPair::commit() {
  // What the commit began it finishes; a failure in it leaves the rest to the trap's ending.
  committed_ = true;
  commitHeldFiles(board_);
}

}  // namespace files
