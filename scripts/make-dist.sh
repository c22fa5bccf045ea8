#!/usr/bin/env bash
# Writes the source tarball qxvorn-VERSION.tar.gz of the last commit into FOLDER: every file git
# tracks, under the folder qxvorn-VERSION/, VERSION being that of CMakeLists.txt. It builds on its
# own, without git: `make` in its folder, or `cmake -S qxvorn-VERSION -B build && cmake --build
# build`.
#
#   scripts/make-dist.sh FOLDER
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath "${1:?the folder the tarball goes into}")
version=$(sed -n 's/^project(qxvorn VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "make-dist.sh: no version in $here/CMakeLists.txt" >&2
  exit 1
fi
# The clone may belong to another user than the one making the tarball.
git() { command git -c safe.directory="$here" "$@"; }
if ! command -v git >/dev/null; then
  echo "make-dist.sh: git is missing (Debian: apt-get install -y git)" >&2
  exit 1
fi
if ! git -C "$here" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "make-dist.sh: $here is not a git checkout; a tarball is made from a commit" >&2
  exit 1
fi

name=qxvorn-$version
git -C "$here" archive --format=tar.gz --prefix="$name/" -o "$out/$name.tar.gz" HEAD
if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
  echo "make-dist.sh: changes not committed are not in $name.tar.gz" >&2
fi
echo "dist: $out/$name.tar.gz"
