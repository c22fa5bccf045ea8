#!/usr/bin/env bash
# Makes sure the Debian packages of one set are installed. As root it installs what is missing
# (apt-get update once, then apt-get install -y); otherwise it names them.
#
#   scripts/ensure-deps.sh program   building and running the program: compiler, CMake, ncursesw
#   scripts/ensure-deps.sh test      the program's set and every tool the tests use
#   scripts/ensure-deps.sh fuzz      the program's set and clang with its fuzzing runtime
#   scripts/ensure-deps.sh bench     the program's set and the benchmark's timer and driver
#   scripts/ensure-deps.sh pictures  the program's set, the fixed clock and the PNG renderer
#   scripts/ensure-deps.sh cross     the cross compilers, the arm64 and armhf libraries, qemu-user
set -euo pipefail

program=(cmake make g++ pkg-config libncurses-dev)
fuzz=(clang libclang-rt-14-dev)
# The aarch64 and armhf builds and their runs under qemu-user: Debian's cross compilers and the
# libraries of each architecture through multiarch (qemu then needs no -L).
cross_architectures=(arm64 armhf)
cross=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user)
for architecture in "${cross_architectures[@]}"; do
  cross+=("libncurses-dev:$architecture" "libgtest-dev:$architecture" "libstdc++6:$architecture")
done
# The cross builds are made on x86-64 hosts alone.
host_cross=()
[ "$(uname -m)" = x86_64 ] && host_cross=("${cross[@]}")
case "${1:-}" in
  program) packages=("${program[@]}") ;;
  fuzz) packages=("${program[@]}" "${fuzz[@]}") ;;
  bench) packages=("${program[@]}" time python3) ;;
  pictures) packages=("${program[@]}" faketime ansilove) ;;
  cross) packages=("${cross[@]}") ;;
  # make test ends with the fuzz targets' smoke runs; stop_at.c is built with gcc.
  test) packages=("${program[@]}" "${fuzz[@]}" libgtest-dev libgmock-dev ncurses-term tmux
                  python3 python3-pyte faketime time valgrind gcc util-linux mount mandoc
                  "${host_cross[@]}") ;;
  *)
    echo "usage: scripts/ensure-deps.sh program|test|fuzz|bench|pictures|cross" >&2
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
  # The multiarch packages need their architectures known to dpkg before the update.
  for package in "${missing[@]}"; do
    architecture=${package##*:}
    if [ "$architecture" != "$package" ] &&
      ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
      dpkg --add-architecture "$architecture"
    fi
  done
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
  case "${missing[*]}" in
    *:arm64* | *:armhf*)
      echo "(after: sudo dpkg --add-architecture arm64; sudo dpkg --add-architecture armhf;" \
        "sudo apt-get update)" >&2
      ;;
  esac
  exit 1
fi
