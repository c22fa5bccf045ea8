#include "text/write_target.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "text/host_errors.h"
#include "text/run_error.h"

namespace text {
namespace {

// The kernel's own limit on the links one lookup follows.
constexpr int kMaxLinks = 40;

[[noreturn]] void raiseOpenError(int hostError, std::string_view path) {
  raiseError(errorForOpen(hostError, FileMode::writing, /*parentFound=*/true),
             {.hostError = hostError, .path = path});
}

// "a/b/c" is "c" in "a/b"; "c" is "c" in "."; "/c" is "c" in "/".
void splitPath(std::string_view path, std::string_view askedFor, std::string* folder,
               std::string* name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) {
    *folder = ".";
    *name = path;
  } else {
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
  // A path ending in a slash names a folder, whether there is one or not.
  if (name->empty()) raiseError(kPathFileAccessError, {.hostError = EISDIR, .path = askedFor});
}

// Opens `folder`, relative to `base` unless it is absolute.
void openFolder(int base, const std::string& folder, WriteTarget* target) {
  int fd = openat(base, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  target->folderReadable = fd >= 0;
  if (fd < 0 && errno == EACCES) {
    fd = openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) raiseOpenError(errno, target->path);
  target->folder.reset(fd);
  if (fstat(fd, &target->folderInfo) != 0) raiseOpenError(errno, target->path);
  // "." and ".." name a folder once there is one to name.
  if (target->name == "." || target->name == "..") {
    raiseError(kPathFileAccessError, {.hostError = EISDIR, .path = target->path});
  }
}

// The text of the link `link` (opened on the link itself), when the link may be followed.
std::string readTrustedLink(int link, const struct stat& info, std::string_view path) {
  if (info.st_uid != geteuid() && info.st_uid != 0) {
    raiseError(kPathFileAccessError,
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

}  // namespace

WriteTarget findWriteTarget(const std::string& path) {
  WriteTarget target;
  target.path = path;
  std::string folder;
  splitPath(path, path, &folder, &target.name);
  openFolder(AT_FDCWD, folder, &target);
  for (int links = 0;; ++links) {
    // A descriptor on the name itself: a link is not followed, and a FIFO or a device is not
    // opened for what it is.
    const Descriptor entry(
        openat(target.folder.get(), target.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.valid()) {
      if (errno == ENOENT) return target;
      raiseOpenError(errno, path);
    }
    struct stat info {};
    if (fstat(entry.get(), &info) != 0) raiseOpenError(errno, path);
    if (!S_ISLNK(info.st_mode)) {
      target.exists = true;
      target.info = info;
      return target;
    }
    if (links == kMaxLinks) raiseOpenError(ELOOP, path);
    const std::string next = readTrustedLink(entry.get(), info, path);
    splitPath(next, path, &folder, &target.name);
    // A relative link is read from the folder it is in.
    const Descriptor linkFolder = std::move(target.folder);
    openFolder(linkFolder.get(), folder, &target);
  }
}

}  // namespace text
