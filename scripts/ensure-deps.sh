#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are installed. As root it installs
# what is missing (apt-get update once, then apt-get install -y); otherwise it names them.
set -euo pipefail

packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libncurses-dev ncurses-term
          tmux python3 python3-pyte faketime time clang libclang-rt-14-dev valgrind gcc
          util-linux mount)
if [ "${1:-}" = "--bench" ]; then packages+=(hyperfine); fi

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
