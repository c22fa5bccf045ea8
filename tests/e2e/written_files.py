"""Runs a command while inotify watches files for being written: opened for writing and closed
(IN_CLOSE_WRITE), modified, or given other attributes. Writes one line per event to OUT,
"PATH EVENT", and ends with the command's exit status.

    python3 written_files.py OUT FILE... -- COMMAND...
"""
import ctypes
import os
import struct
import subprocess
import sys

IN_MODIFY = 0x2
IN_ATTRIB = 0x4
IN_CLOSE_WRITE = 0x8
IN_NONBLOCK = 0o4000
NAMES = {IN_MODIFY: "modified", IN_ATTRIB: "attributes", IN_CLOSE_WRITE: "closed after writing"}


def main():
    split = sys.argv.index("--")
    out, files, command = sys.argv[1], sys.argv[2:split], sys.argv[split + 1:]
    libc = ctypes.CDLL(None, use_errno=True)
    watcher = libc.inotify_init1(IN_NONBLOCK)
    if watcher < 0:
        sys.exit("inotify_init1: " + os.strerror(ctypes.get_errno()))
    watched = {}
    for path in files:
        wd = libc.inotify_add_watch(watcher, path.encode(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)
        if wd < 0:
            sys.exit("inotify_add_watch %s: %s" % (path, os.strerror(ctypes.get_errno())))
        watched[wd] = path
    status = subprocess.call(command)
    data = b""
    while True:
        try:
            data += os.read(watcher, 65536)
        except BlockingIOError:
            break
    with open(out, "w") as lines:
        at = 0
        while at + 16 <= len(data):
            wd, mask, _cookie, length = struct.unpack_from("iIII", data, at)
            at += 16 + length
            for bit, name in NAMES.items():
                if mask & bit:
                    lines.write("%s %s\n" % (watched.get(wd, "?"), name))
    sys.exit(status if status >= 0 else 128 - status)


main()
