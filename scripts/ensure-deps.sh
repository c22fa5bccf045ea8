#!/usr/bin/env bash
# Makes sure of the tools and libraries of one set, looking for each as it is, whatever package
# brought it: a C++20 compiler that compiles C++20, CMake 3.25 or later, ncursesw as pkg-config
# finds it, GoogleTest... On a Debian-like system, as root, it installs what is missing with
# apt-get (apt-get update once, then apt-get install -y) and looks again. Otherwise it names what
# is missing and the packages that bring it on Debian, Fedora and Arch, and fails.
# QX_SKIP_DEPS=1 (any value but empty or 0) skips it entirely: a packager's build, a machine set
# up by hand.
#
#   scripts/ensure-deps.sh program   building and running the program: compiler, CMake, make, ncursesw,
#                                    libinih, SQLite
#   scripts/ensure-deps.sh test      the program's set and every tool the tests use
#   scripts/ensure-deps.sh fuzz      the program's set and clang with its fuzzing runtime
#   scripts/ensure-deps.sh bench     the program's set and the benchmark's timer and driver
#   scripts/ensure-deps.sh pictures  the program's set, the fixed clock, the PNG renderer and the
#                                    browser that takes the web page's picture
#   scripts/ensure-deps.sh package   the program's set and what builds the .deb and the tarballs
#   scripts/ensure-deps.sh cross     the cross compilers, the arm64 and armhf libraries, qemu-user
#   scripts/ensure-deps.sh windows   mingw-w64, GoogleTest's sources, wine and zip
# shellcheck disable=SC2317  # the checks run through eval
set -euo pipefail

if [ -n "${QX_SKIP_DEPS:-}" ] && [ "$QX_SKIP_DEPS" != 0 ]; then exit 0; fi

# ---- What is needed, each thing once: need NAME WHAT FINDS DEBIAN FEDORA ARCH ----
# WHAT is said when it is missing; FINDS is the shell command that succeeds when it is there;
# DEBIAN, FEDORA and ARCH are the packages that bring it (several in one word, with blanks; - for
# none there).
declare -A what finds debian fedora arch
# shellcheck disable=SC2034  # the package tables are read through packages_of's name reference
need() { what[$1]=$2; finds[$1]=$3; debian[$1]=$4; fedora[$1]=$5; arch[$1]=$6; }

# The compiler CMake takes: the one CXX names, else the first of c++, g++ and clang++.
cxx20() {
  local cxx=${CXX:-}
  [ -n "$cxx" ] || cxx=$(command -v c++ || command -v g++ || command -v clang++) || return 1
  # shellcheck disable=SC2086  # CXX may hold a launcher or flags
  printf '#if __cplusplus < 202002L\n#error not C++20\n#endif\n' |
    $cxx -std=c++20 -x c++ -fsyntax-only - 2>/dev/null
}
cmake_325() {
  local version
  version=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version //p')
  [ -n "$version" ] && [ "$(printf '3.25\n%s\n' "$version" | sort -V | head -n 1)" = 3.25 ]
}
# clang++ that links a libFuzzer target with the sanitizers the fuzz build uses.
fuzzer() {
  local dir status=0
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
    clang++ -fsanitize=fuzzer,address,undefined -x c++ - -o "$dir/fuzz" 2>/dev/null || status=1
  rm -rf "$dir"
  return "$status"
}
commands() { local command; for command; do command -v "$command" >/dev/null || return 1; done; }

need cxx "a C++20 compiler (c++, g++ or clang++, or the one CXX names)" cxx20 g++ \
  "gcc-c++ libstdc++-static" gcc
need cmake "CMake 3.25 or later (cmake)" cmake_325 cmake cmake cmake
need make "make" "commands make" make make make
need pkg-config "pkg-config" "commands pkg-config" pkg-config pkgconf-pkg-config pkgconf
need ncursesw "ncursesw for pkg-config (pkg-config ncursesw)" "pkg-config --exists ncursesw" \
  libncurses-dev "ncurses-devel ncurses-static" ncurses
need inih "the INI reader libinih for pkg-config (pkg-config inih)" "pkg-config --exists inih" \
  libinih-dev inih-devel libinih
need sqlite "SQLite for pkg-config (pkg-config sqlite3)" "pkg-config --exists sqlite3" \
  libsqlite3-dev "sqlite-devel sqlite-static" sqlite
need sqlite3 "the SQLite shell (sqlite3)" "commands sqlite3" sqlite3 sqlite sqlite
need fuzzer "clang++ with libFuzzer and the sanitizers (-fsanitize=fuzzer)" fuzzer \
  "clang libclang-rt-dev" "clang compiler-rt" "clang compiler-rt"
need gtest "GoogleTest for pkg-config (pkg-config gtest gmock)" "pkg-config --exists gtest gmock" \
  "libgtest-dev libgmock-dev" "gtest-devel gmock-devel" gtest
need tmux "tmux" "commands tmux" tmux tmux tmux
need terminfo "the terminal description tmux-256color (infocmp tmux-256color)" \
  "infocmp tmux-256color" ncurses-term ncurses-term ncurses
need python3 "Python 3 (python3)" "commands python3" python3 python3 python
need pyte "the Python module pyte for /usr/bin/python3" "/usr/bin/python3 -c 'import pyte'" \
  python3-pyte python3-pyte python-pyte
need faketime "libfaketime (/usr/lib/*/faketime/libfaketime.so.1)" \
  "compgen -G '/usr/lib/*/faketime/libfaketime.so.1'" faketime libfaketime libfaketime
need time "GNU time (/usr/bin/time)" "test -x /usr/bin/time" time time time
need valgrind "Valgrind (valgrind)" "commands valgrind" valgrind valgrind valgrind
# shellcheck disable=SC2016  # CC is read when the check runs
need cc "a C compiler (cc, or the one CC names)" 'commands "${CC:-cc}"' gcc gcc gcc
need util-linux "setpriv, unshare, prlimit, script, flock and taskset" \
  "commands setpriv unshare prlimit script flock taskset" util-linux util-linux util-linux
need mount "mount" "commands mount" mount util-linux util-linux
need col "col" "commands col" bsdextrautils util-linux util-linux
need mandoc "mandoc" "commands mandoc" mandoc mandoc mandoc
need ansilove "ansilove" "commands ansilove" ansilove ansilove ansilove
need chromium "Chromium (chromium), headless for the web page's screenshots" "commands chromium" \
  chromium chromium chromium
need pil "the Python module PIL for /usr/bin/python3" "/usr/bin/python3 -c 'import PIL'" \
  python3-pil python3-pillow python-pillow
need dpkg-deb "dpkg-deb" "commands dpkg-deb" dpkg dpkg dpkg
need dpkg-shlibdeps "dpkg-shlibdeps (for the .deb's dependencies)" "commands dpkg-shlibdeps" \
  dpkg-dev dpkg-dev dpkg
need file "file" "commands file" file file file
need lintian "lintian (for the .deb's check)" "commands lintian" lintian lintian -
need git "git (for make dist)" "commands git" git git git
need clang-format "clang-format" "commands clang-format" clang-format clang-tools-extra clang
need clang-tidy "clang-tidy" "commands clang-tidy" clang-tidy clang-tools-extra clang
need shellcheck "shellcheck" "commands shellcheck" shellcheck ShellCheck shellcheck
# The aarch64 and armhf builds and their runs under qemu-user: Debian's cross compilers and the
# libraries of each architecture through multiarch (qemu then needs no -L). Other systems have
# cross compilers but no such libraries: there the cross builds are not made.
need cross-aarch64 "the aarch64 cross compiler (aarch64-linux-gnu-g++)" \
  "commands aarch64-linux-gnu-g++" g++-aarch64-linux-gnu gcc-c++-aarch64-linux-gnu \
  aarch64-linux-gnu-gcc
need cross-armhf "the armhf cross compiler (arm-linux-gnueabihf-g++)" \
  "commands arm-linux-gnueabihf-g++" g++-arm-linux-gnueabihf gcc-c++-arm-linux-gnu \
  arm-linux-gnueabihf-gcc
need qemu-user "qemu-user (qemu-aarch64, qemu-arm)" "commands qemu-aarch64 qemu-arm" qemu-user \
  qemu-user qemu-user
# The Windows build and its runs under wine: Debian's mingw-w64 with posix threads (std::thread),
# GoogleTest built from the sources the googletest package ships, the 64-bit wine, zip for the
# package.
need mingw "the mingw-w64 cross compiler with posix threads (x86_64-w64-mingw32-g++-posix)" \
  "commands x86_64-w64-mingw32-g++-posix" g++-mingw-w64-x86-64-posix mingw64-gcc-c++ \
  mingw-w64-gcc
need googletest-source "GoogleTest's sources (/usr/src/googletest)" \
  "test -f /usr/src/googletest/CMakeLists.txt" googletest - -
need wine "wine for 64-bit programs (wine)" "commands wine wineserver" "wine wine64" wine wine
need zip "zip" "commands zip" zip zip zip
for triplet in aarch64-linux-gnu:arm64 arm-linux-gnueabihf:armhf; do
  lib=/usr/lib/${triplet%%:*} architecture=${triplet##*:}
  need "libs-$architecture" \
    "ncursesw, libinih, SQLite, GoogleTest and libstdc++ for $architecture (Debian multiarch)" \
    "test -e $lib/libncursesw.a -a -e $lib/libtinfo.a -a -e $lib/libinih.a -a -e $lib/libsqlite3.a -a -e $lib/libgtest.a -a -e $lib/libstdc++.so.6" \
    "libncurses-dev:$architecture libinih-dev:$architecture libsqlite3-dev:$architecture libgtest-dev:$architecture libstdc++6:$architecture" - -
done

# ---- The sets ----
program=(cxx cmake make pkg-config ncursesw inih sqlite)
fuzz=(fuzzer)
package=(dpkg-deb dpkg-shlibdeps file git)
cross=(cross-aarch64 cross-armhf qemu-user libs-arm64 libs-armhf)
windows=(cmake make mingw googletest-source wine zip)
# The cross builds are made on x86-64 hosts alone.
host_cross=()
[ "$(uname -m)" = x86_64 ] && host_cross=("${cross[@]}" "${windows[@]}")
case "${1:-}" in
  program) needs=("${program[@]}") ;;
  fuzz) needs=("${program[@]}" "${fuzz[@]}") ;;
  bench) needs=("${program[@]}" time python3 util-linux faketime) ;;
  pictures) needs=("${program[@]}" faketime ansilove chromium) ;;
  package) needs=("${program[@]}" "${package[@]}") ;;
  cross) needs=("${cross[@]}") ;;
  windows) needs=("${windows[@]}") ;;
  # make test ends with the fuzz targets' smoke runs and builds the packages, which lintian
  # checks; stop_at.c is built with cc; make lint formats, checks the scripts and runs clang-tidy;
  # the forms of --show are drawn by ansilove and Chromium and their pictures read with PIL.
  test) needs=("${program[@]}" "${fuzz[@]}" "${package[@]}" gtest sqlite3 tmux terminfo python3 pyte
               faketime time valgrind cc util-linux mount col mandoc clang-format clang-tidy
               shellcheck lintian ansilove chromium pil "${host_cross[@]}") ;;
  *)
    echo "usage: scripts/ensure-deps.sh program|test|fuzz|bench|pictures|package|cross|windows" >&2
    exit 2
    ;;
esac
set_name=$1

missing=()
look() {
  local name
  missing=()
  for name in "${needs[@]}"; do
    eval "${finds[$name]}" >/dev/null 2>&1 || missing+=("$name")
  done
}
# packages_of TABLE: the packages of the missing things in that table, each once.
packages_of() {
  local -n table=$1
  local name
  # shellcheck disable=SC2086  # a table entry may name several packages
  for name in "${missing[@]}"; do printf '%s\n' ${table[$name]}; done | awk '$0 != "-" && !seen[$0]++' |
    paste -s -d ' ' -
}
debian_like() {
  [ -r /etc/os-release ] || return 1
  # shellcheck disable=SC1091
  case " $(. /etc/os-release && echo "${ID:-} ${ID_LIKE:-}") " in
    *" debian "*) return 0 ;;
  esac
  return 1
}

look
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && debian_like && command -v apt-get >/dev/null; then
  read -r -a packages <<<"$(packages_of debian)"
  echo "Installing: ${packages[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The multiarch packages need their architectures known to dpkg before the update.
  for package in "${packages[@]}"; do
    architecture=${package##*:}
    if [ "$architecture" != "$package" ] &&
      ! dpkg --print-foreign-architectures | grep -qx "$architecture"; then
      dpkg --add-architecture "$architecture"
    fi
  done
  apt-get update -qq
  apt-get install -y -qq "${packages[@]}" || true
  look
  [ ${#missing[@]} -eq 0 ] && exit 0
fi

{
  echo "Missing for the set '$set_name':"
  for name in "${missing[@]}"; do
    echo "  ${what[$name]}"
    if [ "$name" = cxx ] && [ -z "${CXX:-}" ]; then
      versioned=$(compgen -c | grep -xE '(g|clang)\+\+-[0-9]+' | sort -uV | tail -n 1 || true)
      [ -z "$versioned" ] || echo "    ($versioned is there: CXX=$versioned names it)"
    fi
  done
  echo "Install them:"
  echo "  Debian, Ubuntu: sudo apt-get install -y $(packages_of debian)"
  echo "  Fedora:         sudo dnf install -y $(packages_of fedora)"
  echo "  Arch:           sudo pacman -S --needed $(packages_of arch)"
  echo "Or set QX_SKIP_DEPS=1 to build with what there is."
} >&2
exit 1
