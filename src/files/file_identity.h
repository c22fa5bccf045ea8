// Which file a descriptor or a name stands for, whatever path led to it: its device and inode.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace files {

struct FileIdentity {
  dev_t device;
  ino_t inode;
};

inline FileIdentity identityOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace files
