// A file written whole beside the one it replaces: made in the same folder, synced, and renamed
// over the old one only at its close, so that a reader sees the old file or the new one, never a
// part. Where the file system makes unnamed files (O_TMPFILE), the new file has no name until
// its close, and a killed run leaves nothing behind; elsewhere it is written under its
// temporary name from the start.
//
// The temporary name is "." + the file's name + ".qxvorn-new" (the file's name cut to fit the
// 255 bytes of a name). Its writer holds an exclusive flock on the new file for as long as it
// lives, so that a later run can prove a file of that name a leftover of its own: a regular file
// with one link, owned by the running user (or by the owner of the file it replaces, which it
// takes just before its rename), whose lock nobody holds.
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
  // Put in place by exchanging names with the old file, which is under temporaryName now, until
  // dropFormer removes it or putBack puts it back.
  bool exchanged = false;
  bool renamed = false;    // the new file is under the target's name now
  struct stat newInfo {};  // the new file's
};

// Whether a rename can put a new file in the target's place: the folder is not a sticky one that
// keeps the running user from replacing another user's file, and the file is not a mount point
// of its own. Whether the folder may be written is found out by trying.
bool canReplace(const WriteTarget& target);

// Whether `name` has the form of a temporary name, which no file to be written may have.
bool isTemporaryName(std::string_view name);

// Makes the new file for replacement->target, open for writing, locked and private, and returns
// its descriptor. Returns none, for the caller to write the old file in place, when
// `mayWriteInPlace` holds and the folder refuses a new file for want of permission, or the host
// would not let root give the new file the old one's owner; any other refusal raises. A leftover
// of an earlier run under the temporary name is removed first; any other file there raises 75,
// one that a live writer holds (or one put there while the new file was being made) raises 70.
std::optional<int> makeNewFile(Replacement* replacement, bool mayWriteInPlace);

// Starts writing the fully written new file `fd` to the disk and returns at once, so that the
// writeback of several files runs together before the first is synced. A host that cannot is
// left to syncNewFile; nothing fails here.
void startWriteback(int fd);
// Flushes the fully written new file `fd` to the disk. A failure raises, the new file gone.
void syncNewFile(int fd, Replacement* replacement);
// Readies the synced new file `fd` for its rename: gives it its temporary name where it has
// none, the old file's permission bits (never set-user or set-group) and as root its owner and
// group. A failure raises, the new file gone and the old one as it was; 70 when the temporary
// name no longer holds the new file. `fd` stays open.
void readyForRename(int fd, Replacement* replacement);
// Renames the readied new file over the old one: where the file system can, by exchanging the
// two names, so that putBack can still undo it. A failure raises, the new file gone and the old
// one as it was. `fd` stays open.
void putInPlace(int fd, Replacement* replacement);
// Undoes putInPlace: the old file back under its name (or no file there, where there was none),
// the new one gone. False when that cannot be: the old file was renamed over (a file system that
// exchanges no names), or the host refused; the new file then stays in place.
bool putBack(int fd, Replacement* replacement);
// Once the new file is to stay: removes the old one, which an exchange left under the temporary
// name. Returns 0 or the errno.
int dropFormer(Replacement* replacement);
// After the rename: flushes the folder, where it could be opened for reading. A failure raises
// with its number, saying that the file was replaced but its folder not synced.
void syncFolderOf(const Replacement& replacement);

// Drops the new file; the old one stays as it was. `fd` stays open.
void discardReplacement(int fd, Replacement* replacement);

// Flushes what the host holds of the file or folder `fd` to the disk, raising the failure for
// `path` (with `reason` in place of the host's words, where one is given); a file system that
// keeps nothing to flush counts as flushed.
void syncToDisk(int fd, std::string_view path, std::string_view reason = {});

}  // namespace text
