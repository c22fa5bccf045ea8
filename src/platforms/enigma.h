// The downloads an ENiGMA board counts: the dl_count of each file in its SQLite file base
// db/file.sqlite3, summed per file area (the area tag of the table `file`). The database is read
// and never written, whether the board runs or not, and by a user who may only read it.
#pragma once

#include <string>

#include "platforms/platform_records.h"
#include "text/channels.h"

namespace platforms {

// How long a read waits for a board that holds its database locked.
inline constexpr int kBusyMilliseconds = 2000;

// How the database is read, by what lies beside it.
enum class DatabaseReading {
  // No -wal and no -journal: no board writes it. Read as immutable, without locks, which makes
  // no -wal or -shm beside it; a change meanwhile (seen by its size and times) is a busy database.
  immutable,
  // A -wal with its -shm (a board has it open, or had): read read-only through the -shm, the
  // rows in the -wal included; or a -journal: read read-only under the board's locks.
  shared,
  // A -wal without its -shm (a board stopped outright, or one that holds it alone): SQLite would
  // make the -shm beside it, or fail where it may not. The database and its -wal are copied to a
  // private temporary folder and the copy is read.
  privateCopy,
};

DatabaseReading databaseReading(const std::string& path);

// The URI that opens the database at `path` read-only as `reading` says (not privateCopy).
std::string databaseUri(const std::string& path, DatabaseReading reading);

// A dl_count's text as a whole number of downloads ("12", and "12.0" as some versions of the
// board wrote it), or -1 when it is not one.
int64_t downloadCount(std::string_view text);

// Reads the ENiGMA board in the folder `board` (its path as the messages name it): one area per
// area tag that a file of db/file.sqlite3 has, in the order of the tags, named by its tag, and
// each file's dl_count. Raises 76 for a board folder that does not exist, 53 for one without
// db/file.sqlite3, what the file layer raises for a database that cannot be read, 13 for a
// database without the tables or columns, or with a dl_count that is not a whole number, 70 for a
// database that stays locked past kBusyMilliseconds or changed while it was read, 57 for one the
// disk failed to give.
PlatformRecords readEnigma(text::ChannelTable* channels, const std::string& board);

}  // namespace platforms
