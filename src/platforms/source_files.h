// Reading a platform's own files: whole, through the file layer (so that a missing, unreadable or
// special file raises what it raises for the board's files), and split into lines however the
// platform ends them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/channels.h"

namespace platforms {

// Raises 76 when nothing is at `path`, 75 when it is no folder, what the host says otherwise.
void requireFolder(const std::string& path);

// Whether something is at `path` (a link that leads nowhere is not).
bool exists(const std::string& path);

// The bytes of the file at `path`, up to its first byte 26, as every text file is read.
std::string readWholeFile(text::ChannelTable* channels, const std::string& path);

// The names in the folder at `path`, sorted by byte; raises what the host says when the folder
// cannot be read.
std::vector<std::string> folderNames(const std::string& path);

// Calls `line` with each line of `bytes` and its number (counted from 1), without its line end:
// CR LF, LF or CR. A last line without a line end counts; nothing after the last line end is no
// line. Raises 5 naming `path` and the line for a line longer than 32766 bytes.
void forEachLine(std::string_view bytes, const std::string& path,
                 const std::function<void(std::string_view, int64_t)>& line);

}  // namespace platforms
