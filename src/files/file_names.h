// The rules a path named in qxvorn.cfg must keep before any file is opened under it.
#pragma once

#include <string>
#include <string_view>

namespace files {

// Whether the path starts with one of the board's device names ("LPT1:", "COM1:"...), in any
// letter case.
bool isDeviceName(std::string_view path);
// Whether the path holds a wildcard ("*", "?"), a control byte or DEL.
bool holdsRefusedCharacter(std::string_view path);
// Whether the path holds a refused character, or a component longer than the host allows.
bool breaksNameRules(std::string_view path);
// The folder the path names a file in: "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& path);
// Whether the folder the path names a file in is an existing folder; a bare name lives in the
// current one.
bool parentDirectoryExists(const std::string& path);

}  // namespace files
