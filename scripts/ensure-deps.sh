#!/usr/bin/env bash
# Makes sure the Debian packages of one set are installed. As root it installs what is missing
# (apt-get update once, then apt-get install -y); otherwise it names them.
#
#   scripts/ensure-deps.sh program   building and running the program: compiler, CMake, ncursesw
#   scripts/ensure-deps.sh test      the program's set and every tool the tests use
#   scripts/ensure-deps.sh fuzz      the program's set and clang with its fuzzing runtime
#   scripts/ensure-deps.sh bench     the program's set and the benchmark's timer and driver
#   scripts/ensure-deps.sh pictures  the program's set, the fixed clock and the PNG renderer
set -euo pipefail

program=(cmake make g++ pkg-config libncurses-dev)
fuzz=(clang libclang-rt-14-dev)
case "${1:-}" in
  program) packages=("${program[@]}") ;;
  fuzz) packages=("${program[@]}" "${fuzz[@]}") ;;
  bench) packages=("${program[@]}" time python3) ;;
  pictures) packages=("${program[@]}" faketime ansilove) ;;
  # make test ends with the fuzz targets' smoke runs; stop_at.c is built with gcc; make lint
  # formats, checks the scripts and runs clang-tidy.
  test) packages=("${program[@]}" "${fuzz[@]}" libgtest-dev libgmock-dev ncurses-term tmux
                  python3 python3-pyte faketime time valgrind gcc util-linux mount mandoc
                  clang-format clang-tidy shellcheck) ;;
  *)
    echo "usage: scripts/ensure-deps.sh program|test|fuzz|bench|pictures" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
