#include "files/write_target.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "files/host_errors.h"
#include "text/run_error.h"

namespace files {
namespace {

// The kernel's own limit on the links one lookup follows.
constexpr int kMaxLinks = 40;

[[noreturn]] void raiseOpenError(int hostError, std::string_view path) {
  text::raiseError(errorForOpen(hostError, FileMode::writing, /*parentFound=*/true),
                   {.hostError = hostError, .path = path});
}

[[noreturn]] void raiseFolder(std::string_view path) {
  text::raiseError(text::kPathFileAccessError, {.hostError = EISDIR, .path = path});
}

// Puts the components of `text` on `pending`, the first on top; empty ones (from "//") go.
void pushComponents(std::string_view text, std::vector<std::string>* pending) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t slash = std::min(text.find('/', from), text.size());
    if (slash > from) parts.emplace_back(text.substr(from, slash - from));
    from = slash + 1;
  }
  pending->insert(pending->end(), parts.rbegin(), parts.rend());
}

// A descriptor on the folder `/`, where an absolute path or link starts.
Descriptor openRoot(std::string_view path) {
  Descriptor root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.valid()) raiseOpenError(errno, path);
  return root;
}

// The text of the link `link` (opened on the link itself), when the link may be followed.
std::string readTrustedLink(int link, const struct stat& info, std::string_view path) {
  if (info.st_uid != geteuid() && info.st_uid != 0) {
    text::raiseError(text::kPathFileAccessError,
                     {.hostError = EACCES,
                      .path = path,
                      .reason = "a symbolic link owned by another user is not followed"});
  }
  char text[PATH_MAX];
  const ssize_t length = readlinkat(link, "", text, sizeof text);
  if (length < 0) raiseOpenError(errno, path);
  if (static_cast<size_t>(length) == sizeof text) raiseOpenError(ENAMETOOLONG, path);
  // An empty link leads nowhere, as the kernel has it.
  if (length == 0) raiseOpenError(ENOENT, path);
  return std::string(text, static_cast<size_t>(length));
}

// Makes `folder` the target's folder, open for reading where it may be read so that it can be
// synced, and held as it is (O_PATH) otherwise.
void settleFolder(Descriptor folder, WriteTarget* target) {
  const int readable = openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  target->folderReadable = readable >= 0;
  if (readable >= 0) {
    target->folder.reset(readable);
  } else if (errno == EACCES) {
    target->folder = std::move(folder);
  } else {
    raiseOpenError(errno, target->path);
  }
  if (fstat(target->folder.get(), &target->folderInfo) != 0) raiseOpenError(errno, target->path);
}

}  // namespace

WriteTarget findWriteTarget(const std::string& path) {
  WriteTarget target;
  target.path = path;
  // A path ending in a slash names a folder, whether there is one or not.
  if (path.empty() || path.back() == '/') raiseFolder(path);
  Descriptor folder = path.front() == '/' ? openRoot(path)
                                          : Descriptor(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) raiseOpenError(errno, path);
  std::vector<std::string> pending;
  pushComponents(path, &pending);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    // "." and ".." name a folder once there is one to name.
    if (last && (name == "." || name == "..")) raiseFolder(path);
    // A descriptor on the name itself: a link is not followed, and a FIFO or a device is not
    // opened for what it is.
    Descriptor entry(openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.valid()) {
      if (errno == ENOENT && last) {
        target.name = name;
        settleFolder(std::move(folder), &target);
        return target;
      }
      raiseOpenError(errno, path);
    }
    struct stat info {};
    if (fstat(entry.get(), &info) != 0) raiseOpenError(errno, path);
    if (S_ISLNK(info.st_mode)) {
      // Every link on the way, in a folder part as on the last one, answers to its owner.
      if (++links > kMaxLinks) raiseOpenError(ELOOP, path);
      const std::string next = readTrustedLink(entry.get(), info, path);
      if (last && next.back() == '/') raiseFolder(path);
      pushComponents(next, &pending);
      // A relative link is read from the folder it is in.
      if (next.front() == '/') folder = openRoot(path);
      continue;
    }
    if (last) {
      target.name = name;
      target.exists = true;
      target.info = info;
      settleFolder(std::move(folder), &target);
      return target;
    }
    if (!S_ISDIR(info.st_mode)) raiseOpenError(ENOTDIR, path);
    folder = std::move(entry);
  }
  // Only "/" and the like are left: folders.
  raiseFolder(path);
}

}  // namespace files
