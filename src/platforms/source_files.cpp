#include "platforms/source_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "text/host_errors.h"
#include "text/run_error.h"
#include "text/text_ops.h"

namespace platforms {
namespace {

constexpr int kChannel = 1;

}  // namespace

std::string pathInside(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

void requireFolder(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    const int failed = errno;
    const int number = failed == ENOENT ? text::kPathNotFound
                                        : text::errorForOpen(failed, text::FileMode::reading,
                                                             /*parentFound=*/true);
    text::raiseError(number, {.hostError = failed, .path = path});
  }
  if (!S_ISDIR(info.st_mode)) {
    text::raiseError(text::kPathFileAccessError, {.hostError = ENOTDIR, .path = path});
  }
}

bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string readWholeFile(text::ChannelTable* channels, const std::string& path) {
  text::openForReading(channels, path, kChannel);
  std::string bytes;
  for (std::string_view block = text::peekBufferedBytes(channels, kChannel); !block.empty();
       block = text::peekBufferedBytes(channels, kChannel)) {
    bytes.append(block);
    text::consumeBytes(channels, kChannel, block.size());
  }
  text::closeChannel(channels, kChannel);
  return bytes;
}

std::vector<std::string> folderNames(const std::string& path) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(path.c_str()), closedir);
  if (folder == nullptr) {
    text::raiseError(text::errorForOpen(errno, text::FileMode::reading, /*parentFound=*/true),
                     {.hostError = errno, .path = path});
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) {
    text::raiseError(text::errorForRead(errno), {.hostError = errno, .path = path});
  }
  std::sort(names.begin(), names.end());
  return names;
}

void forEachLine(std::string_view bytes, const std::string& path,
                 const std::function<void(std::string_view, int64_t)>& line) {
  int64_t number = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
    ++number;
    if (end - at > text::kMaxLineLength) {
      text::raiseError(
          text::kIllegalFunctionCall,
          {.path = path,
           .line = number,
           .reason = "longer than " + std::to_string(text::kMaxLineLength) + " bytes"});
    }
    line(bytes.substr(at, end - at), number);
    at = end + 1;  // past the CR or LF that ends it
    if (end < bytes.size() && bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  }
}

}  // namespace platforms
