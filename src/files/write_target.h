// Where a file to be written lands: the folder it is or will be in, held open, and its name
// there. Found as the kernel finds it, but one component at a time through descriptors, from the
// current folder (or "/" for an absolute path), so that each link's owner is checked, in the
// folder parts as on the last component, and a name changed halfway cannot lead anywhere
// unchecked.
#pragma once

#include <sys/stat.h>

#include <string>

#include "files/descriptor.h"

namespace files {

struct WriteTarget {
  std::string path;  // as it was asked for, for the errors to name
  Descriptor folder;
  // The folder is open for reading, so that it can be synced. A folder that may be searched and
  // written but not read is held by path alone.
  bool folderReadable = false;
  struct stat folderInfo {};
  std::string name;  // one component, never a symbolic link
  bool exists = false;
  struct stat info {};  // the file's, when it exists
};

// Follows `path` to the file it names. A symbolic link in any component is followed only when
// the running user or root owns it (the rule of protected_symlinks in shared folders); any other
// link raises 75 and nothing past it is looked at. Raises 76 for a missing folder,
// 75 for a folder that may not be searched or a path that ends in a folder, 64 for a path too
// long or links that loop.
WriteTarget findWriteTarget(const std::string& path);

}  // namespace files
