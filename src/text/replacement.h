// A file written whole beside the one it replaces: made in the same folder, synced, and renamed
// over the old one only at its close, so that a reader sees the old file or the new one, never a
// part. Where the file system makes unnamed files (O_TMPFILE), the new file has no name until
// its close, and a killed run leaves nothing behind; elsewhere it is written under its
// temporary name from the start.
//
// The temporary name is "." + the file's name + ".qxvorn-new" (the file's name cut to fit the
// 255 bytes of a name). Its writer holds an exclusive flock on the new file for as long as it
// lives, so that a later run can prove a file of that name a leftover of its own: a regular file
// with one link, owned by the running user, whose lock nobody holds.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "text/write_target.h"

namespace text {

struct Replacement {
  WriteTarget target;         // where the new file goes; `exists` says whether it replaces one
  std::string temporaryName;  // in the target's folder
  bool named = false;         // the new file is under temporaryName now
  struct stat newInfo {};     // the new file's
};

// Whether a rename can put a new file in the target's place: the folder is not a sticky one that
// keeps the running user from replacing another user's file, and the file is not a mount point
// of its own. Whether the folder may be written is found out by trying.
bool canReplace(const WriteTarget& target);

// Makes the new file for replacement->target, open for writing and locked, with the old file's
// permission bits (and as root its owner and group) already set, and returns its descriptor.
// When the folder refuses a new file for want of permission and `mayWriteInPlace` holds,
// returns none, for the caller to write the old file in place; any other refusal raises. A
// leftover of an earlier run under the temporary name is removed first; any other file there
// raises 75, one that a live writer holds raises 70.
std::optional<int> makeNewFile(Replacement* replacement, bool mayWriteInPlace);

// At the close of the fully written new file `fd`: syncs it, renames it over the old file and
// syncs the folder. A failure raises, the new file gone and the old one as it was (a failed sync
// of the folder comes after the rename). `fd` stays open.
void commitReplacement(int fd, Replacement* replacement);

// Drops the new file; the old one stays as it was. `fd` stays open.
void discardReplacement(int fd, Replacement* replacement);

// Flushes what the host holds of the file or folder `fd` to the disk, raising the failure for
// `path`; a file system that keeps nothing to flush counts as flushed.
void syncToDisk(int fd, std::string_view path);

}  // namespace text
