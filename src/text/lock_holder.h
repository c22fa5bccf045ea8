// Who holds a lock that a run was refused: the process /proc/locks names for the file, so that
// the message can name it. Reading only; nothing here raises.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace text {

// The process holding a flock on the file of device `device` and inode `inode`, as the text of
// /proc/locks (`locks`) tells it: its process id, or 0 where the text names none (no such lock,
// a holder in another process namespace). Processes waiting for the lock are not holders.
pid_t flockHolderIn(std::string_view locks, dev_t device, ino_t inode);

// The holder of the flock on the file open as `fd`, for a message: "process 1234, flock" (its
// id and its command's name), "process 1234" where its name cannot be read, "" where /proc
// names no holder.
std::string flockHolderOf(int fd);

}  // namespace text
