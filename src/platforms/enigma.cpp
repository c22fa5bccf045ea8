#include "platforms/enigma.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "platforms/source_files.h"
#include "text/descriptor.h"
#include "text/host_errors.h"
#include "text/run_error.h"

namespace platforms {
namespace {

constexpr int kChannel = 1;

// The text of a path inside a file: URI, with the bytes that would end or escape it escaped.
std::string uriPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char byte : path) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '%' || byte == '?' || byte == '#' || code < 0x21 || code >= 0x7F) {
      escaped += '%';
      escaped += kHex[code >> 4];
      escaped += kHex[code & 15];
    } else {
      escaped += byte;
    }
  }
  return escaped;
}

// The number and the words for what SQLite answered.
[[noreturn]] void raiseDatabaseError(sqlite3* db, int result, const std::string& path) {
  const int primary = result & 0xff;
  std::string words = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
  int number = text::kTypeMismatch;
  switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      number = text::kPermissionDenied;
      words = "busy: the board held it locked for more than " +
              std::to_string(kBusyMilliseconds / 1000) + " seconds";
      break;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      number = text::kPathFileAccessError;
      break;
    case SQLITE_IOERR:
      number = text::kDiskFailure;
      break;
    case SQLITE_NOMEM:
      number = text::kOutOfStringSpace;
      break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:
    default:
      words = "not an ENiGMA file base: " + words;
      break;
  }
  text::raiseError(number, {.path = path, .reason = words});
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A folder of the running user's own under the temporary folder, removed with what is in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qxvorn-import-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      text::raiseError(text::errorForWrite(errno), {.hostError = errno, .path = pattern});
    }
    path_ = pattern;
  }
  ~PrivateFolder() {
    for (const char* name :
         {"/file.sqlite3", "/file.sqlite3-wal", "/file.sqlite3-shm", "/file.sqlite3-journal"}) {
      (void)unlink((path_ + name).c_str());
    }
    (void)rmdir(path_.c_str());
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Copies the file at `from` to a new file `to`.
void copyFile(const std::string& from, const std::string& to) {
  const text::Descriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.valid()) {
    text::raiseError(text::errorForOpen(errno, text::FileMode::reading, /*parentFound=*/true),
                     {.hostError = errno, .path = from});
  }
  const text::Descriptor target(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!target.valid()) text::raiseWriteFailure(errno, to);
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = read(source.get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) text::raiseError(text::errorForRead(errno), {.hostError = errno, .path = from});
    if (got == 0) return;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(target.get(), block + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) text::raiseWriteFailure(errno, to);
      done += put;
    }
  }
}

struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

DatabaseReading databaseReading(const std::string& path) {
  const bool wal = exists(path + "-wal");
  if (wal && !exists(path + "-shm")) return DatabaseReading::privateCopy;
  if (wal || exists(path + "-journal")) return DatabaseReading::shared;
  return DatabaseReading::immutable;
}

std::string databaseUri(const std::string& path, DatabaseReading reading) {
  return "file:" + uriPath(path) +
         (reading == DatabaseReading::immutable ? "?mode=ro&immutable=1" : "?mode=ro");
}

int64_t downloadCount(std::string_view text) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  if (whole.empty() || whole.size() > 12 ||
      whole.find_first_not_of("0123456789") != std::string_view::npos) {
    return -1;
  }
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    if (fraction.empty() || fraction.find_first_not_of('0') != std::string_view::npos) return -1;
  }
  int64_t count = 0;
  for (const char digit : whole) count = count * 10 + (digit - '0');
  return count;
}

PlatformRecords readEnigma(text::ChannelTable* channels, const std::string& board) {
  requireFolder(board);
  const std::string path = pathInside(board, "db/file.sqlite3");
  if (!exists(path) && !exists(pathInside(board, "db"))) {
    text::raiseError(text::kFileNotFound,
                     {.path = path, .reason = "not found: not an ENiGMA folder"});
  }
  // Opened once through the file layer, for what it says of a file missing, unreadable or not
  // regular, before SQLite sees it.
  text::openForReading(channels, path, kChannel);
  text::closeChannel(channels, kChannel);

  struct stat before {};
  if (stat(path.c_str(), &before) != 0) {
    text::raiseError(text::errorForOpen(errno, text::FileMode::reading, /*parentFound=*/true),
                     {.hostError = errno, .path = path});
  }
  const DatabaseReading reading = databaseReading(path);
  std::optional<PrivateFolder> copy;
  std::string uri;
  int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  if (reading == DatabaseReading::privateCopy) {
    copy.emplace();
    copyFile(path, copy->path() + "/file.sqlite3");
    copyFile(path + "-wal", copy->path() + "/file.sqlite3-wal");
    // The copy is the import's own: SQLite may make its -shm there and bring the -wal in.
    uri = "file:" + uriPath(copy->path() + "/file.sqlite3");
    flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI;
  } else {
    uri = databaseUri(path, reading);
  }
  sqlite3* opened = nullptr;
  const int openResult = sqlite3_open_v2(uri.c_str(), &opened, flags, nullptr);
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(opened, sqlite3_close);
  if (openResult != SQLITE_OK) raiseDatabaseError(db.get(), openResult, path);
  sqlite3_busy_timeout(db.get(), kBusyMilliseconds);

  constexpr char kQuery[] =
      "SELECT f.area_tag, f.file_name, m.meta_value FROM file AS f"
      " LEFT JOIN file_meta AS m ON m.file_id = f.file_id AND m.meta_name = 'dl_count'"
      " ORDER BY f.area_tag, f.file_id";
  sqlite3_stmt* prepared = nullptr;
  const int prepareResult = sqlite3_prepare_v2(db.get(), kQuery, -1, &prepared, nullptr);
  const std::unique_ptr<sqlite3_stmt, StatementCloser> statement(prepared);
  if (prepareResult != SQLITE_OK) raiseDatabaseError(db.get(), prepareResult, path);

  PlatformRecords records;
  records.platform = "enigma";
  std::map<std::string, size_t> areas;
  for (;;) {
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) raiseDatabaseError(db.get(), step, path);
    const auto column = [&](int k) {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), k));
      return bytes == nullptr ? std::string()
                              : std::string(bytes, sqlite3_column_bytes(statement.get(), k));
    };
    const std::string tag = column(0);
    const auto [area, added] = areas.try_emplace(tag, records.areas.size());
    if (added) records.areas.push_back({tag, tag});
    if (sqlite3_column_type(statement.get(), 2) == SQLITE_NULL) continue;  // never sent
    const std::string value = column(2);
    const int64_t count = downloadCount(value);
    if (count < 0) {
      text::raiseError(text::kTypeMismatch, {.path = path,
                                             .reason = "dl_count \"" + value + "\" of \"" +
                                                       column(1) + "\" is not a whole number"});
    }
    if (count > 0) records.downloads.push_back({area->second, "", column(1), count});
  }
  if (reading == DatabaseReading::immutable) {
    // Read without locks: a board that started meanwhile may have changed it under the read.
    struct stat after {};
    if (stat(path.c_str(), &after) != 0 || !sameFile(before, after)) {
      text::raiseError(text::kPermissionDenied,
                       {.path = path, .reason = "busy: the board changed it while it was read"});
    }
  }
  records.madeFrom = "ENiGMA's file base " + path;
  records.countedHow =
      "One line per download the file base counts (dl_count), counted since each file was added";
  return records;
}

}  // namespace platforms
