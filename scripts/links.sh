#!/usr/bin/env bash
# Whether the C++ compiler the build takes (CXX, else c++) compiles and links a program with the
# flags given, as a probe for a runtime the system may lack: ThreadSanitizer has none for 32-bit
# ARM in Debian, so -fsanitize=thread does not link there. Exits 0 when it links, 1 otherwise,
# and prints nothing.
#
#   scripts/links.sh -fsanitize=thread
set -uo pipefail
folder=$(mktemp -d) || exit 1
trap 'rm -rf "$folder"' EXIT
# shellcheck disable=SC2086  # CXX may hold a launcher or flags
printf 'int main() { return 0; }\n' | ${CXX:-c++} "$@" -x c++ - -o "$folder/probe" 2>/dev/null
