#!/usr/bin/env bash
# The set-up commands as make would run them (make -n: nothing is run or built): `make`, `make
# run` and `make install` ask for the program's tools alone and build the program alone, in
# Release, without -Werror and without the test programs; `make test` asks for the test tools and
# keeps -Werror; install, uninstall, package and dist take the program's build. Then the set-up
# script itself: skipped by QX_SKIP_DEPS, and on a PATH where a tool is missing or not what is
# needed, it names what is missing and the packages on Debian, Fedora and Arch, or as root on
# Debian installs them with apt-get (a stand-in apt-get here) and looks again.
source "$(dirname "$0")/lib.sh"

commands_of() { make -n --no-print-directory -C "$QX_SOURCE" "$@" >"$SAVED/commands" 2>&1; }
says() { grep -qF -- "$1" "$SAVED/commands" || { echo "  no '$1' in:"; cat "$SAVED/commands"; return 1; }; }
never_says() { ! grep -qF -- "$1" "$SAVED/commands" || { echo "  '$1' in:"; grep -F -- "$1" "$SAVED/commands"; return 1; }; }

for target in "" program run install; do
  commands_of ${target:+"$target"}
  name="make${target:+ $target}"
  check "$name: the program's tools" says "scripts/ensure-deps.sh program"
  check "$name: no test tools" never_says "scripts/ensure-deps.sh test"
  check "$name: a build without the tests" says "-DBUILD_TESTING=OFF"
  check "$name: in Release" says "-DCMAKE_BUILD_TYPE=Release"
  check "$name: warnings not fatal" says "-DQX_WERROR=OFF"
  check "$name: never -DQX_WERROR=ON" never_says "-DQX_WERROR=ON"
  check "$name: the program alone" says "--target qxvorn"
  check "$name: no test run" never_says "ctest"
done
commands_of run
check "make run: shows the ranked bulletin with --show" says "qxvorn --show ranked.bbs"
commands_of install
check "make install: installs the program's build, stripped" \
  says "cmake --install build-program --prefix /usr/local --strip"
commands_of install PREFIX=/usr
check "make install PREFIX=/usr: under /usr" says "cmake --install build-program --prefix /usr --strip"
commands_of uninstall
check "make uninstall: undoes the program's build's install" \
  says "-DQX_RECORD=build-program/install_record.txt -P cmake/uninstall.cmake"
check "make uninstall: builds nothing" never_says "cmake --build"
commands_of package
check "make package: the package tools" says "scripts/ensure-deps.sh package"
check "make package: cpack in the program's build" says "cd build-program && cpack"
check "make package: Debian's hardening flags, all of them" \
  says 'DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS'
check "make package: the compiler gets them" says '"-DCMAKE_CXX_FLAGS=$(DEB_BUILD_MAINT_OPTIONS'
check "make package: the program alone, in Release" says "--target qxvorn"
commands_of dist
check "make dist: the source tarball" says "scripts/make-dist.sh"
commands_of test
check "make test: the test tools" says "scripts/ensure-deps.sh test"
check "make test: warnings fatal" says "-DQX_WERROR=ON"
check "make test: the tests built" says "-DBUILD_TESTING=ON"
check "make test: the tests run" says "ctest"
check "make test: the lint checks run" says "scripts/lint.sh build"
if [ "$(uname -m)" = x86_64 ]; then
  check "make test: the cross builds" says "-DCMAKE_TOOLCHAIN_FILE=cmake/\$target.cmake"
  check "make test: the cross packages" says "scripts/ensure-deps.sh cross"
  check "make test: the Windows build" says "-DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake"
  check "make test: the Windows packages" says "scripts/ensure-deps.sh windows"
fi

# The ThreadSanitizer step where the compiler cannot link -fsanitize=thread (Debian has no
# runtime for 32-bit ARM): left out, saying so, with nothing configured or built; a compiler
# that links it is probed the same way.
cat >"$TOOLS/no-tsan-c++" <<'EOF'
#!/bin/sh
for word; do
  [ "$word" = -fsanitize=thread ] && { echo "ld: cannot find -ltsan" >&2; exit 1; }
done
exec c++ "$@"
EOF
chmod 755 "$TOOLS/no-tsan-c++"
STATUS=0
env QX_SKIP_DEPS=1 CXX="$TOOLS/no-tsan-c++" make --no-print-directory -C "$QX_SOURCE" test-tsan \
  TSAN_BUILD="$SAVED/tsan" >"$SAVED/commands" 2>&1 || STATUS=$?
check "make test-tsan without a ThreadSanitizer runtime: exits 0" status_is 0
check "make test-tsan without a ThreadSanitizer runtime: says it is left out" \
  says "test-tsan: left out: the compiler cannot link -fsanitize=thread on $(uname -m)"
check "make test-tsan without a ThreadSanitizer runtime: nothing configured" test ! -e "$SAVED/tsan"
check "the probe links with a compiler that has the runtime" \
  env CXX="${CXX:-c++}" bash "$QX_SOURCE/scripts/links.sh" -fsanitize=thread

# ---- scripts/ensure-deps.sh ----
# A copy of the script in TOOLS, so that user nobody may run it wherever the clone sits.
SCRIPT=$TOOLS/ensure-deps.sh
cp "$QX_SOURCE/scripts/ensure-deps.sh" "$SCRIPT"
chmod 755 "$SCRIPT"
STATUS=0
bash "$SCRIPT" nonsense >"$SAVED/stdout" 2>"$SAVED/stderr" || STATUS=$?
check "ensure-deps.sh refuses a set it does not know" status_is 2
check "ensure-deps.sh names the sets" \
  stderr_is $'usage: scripts/ensure-deps.sh program|test|fuzz|bench|pictures|package|cross|windows\n'
for set in program package test; do
  STATUS=0
  bash "$SCRIPT" "$set" >"$SAVED/stdout" 2>"$SAVED/stderr" || STATUS=$?
  check "the set $set is all there: exits 0" status_is 0
  check "the set $set is all there: says nothing" test ! -s "$SAVED/stdout" -a ! -s "$SAVED/stderr"
done

# The skip: nothing looked for, nothing said, even with nothing at all on PATH.
STATUS=0
env -i PATH=/nonexistent QX_SKIP_DEPS=1 /bin/bash "$SCRIPT" test >"$SAVED/stdout" 2>"$SAVED/stderr" ||
  STATUS=$?
check "QX_SKIP_DEPS=1: exits 0" status_is 0
check "QX_SKIP_DEPS=1: says nothing" test ! -s "$SAVED/stdout" -a ! -s "$SAVED/stderr"

# A PATH of its own: every command of the system's folders (ALL, made once), less dpkg's own (the
# script must not need them) and less those a case takes away, with stand-ins a case puts in.
ALL=$TOOLS/all
FAKE=$TOOLS/bin
mkdir "$ALL"
for folder in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
  # The first folder wins a name, as on PATH; ln refuses the others.
  if [ -d "$folder" ]; then ln -s "$folder"/* "$ALL"/ 2>/dev/null || true; fi
done
rm -f "$ALL"/dpkg "$ALL"/dpkg-query
make_path() {  # make_path COMMAND...: FAKE without these commands
  local name
  rm -rf "$FAKE"
  cp -a "$ALL" "$FAKE"
  for name; do rm -f "$FAKE/$name"; done
}
stand_in() {  # stand_in COMMAND SCRIPT: COMMAND in FAKE runs the shell commands SCRIPT
  rm -f "$FAKE/$1"
  printf '#!/bin/sh\n%s\n' "$2" >"$FAKE/$1"
  chmod 755 "$FAKE/$1"
}
# deps_as WHO SET [NAME=VALUE...]: the script as root or as nobody, on the PATH FAKE.
deps_as() {
  local who=$1 set=$2 prefix=()
  shift 2
  [ "$who" = nobody ] && prefix=("${AS_NOBODY[@]}")
  STATUS=0
  (cd "$TOOLS" && "${prefix[@]}" env -i HOME=/ PATH="$FAKE" "$@" /bin/bash "$SCRIPT" "$set") \
    >"$SAVED/stdout" 2>"$SAVED/stderr" || STATUS=$?
}
advice() {  # advice DEBIAN FEDORA ARCH: the lines that end the script's complaint
  printf 'Install them:\n'
  printf '  Debian, Ubuntu: sudo apt-get install -y %s\n' "$1"
  printf '  Fedora:         sudo dnf install -y %s\n' "$2"
  printf '  Arch:           sudo pacman -S --needed %s\n' "$3"
  printf 'Or set QX_SKIP_DEPS=1 to build with what there is.\n'
}

make_path cmake
deps_as nobody program
check "no cmake: exits 1" status_is 1
check "no cmake: nothing on stdout" stdout_empty
check "no cmake: names it and its packages" stderr_is "Missing for the set 'program':
  CMake 3.25 or later (cmake)
$(advice cmake cmake cmake)
"

make_path
stand_in cmake 'echo "cmake version 3.18.4"'
deps_as nobody program
check "cmake 3.18: exits 1" status_is 1
check "cmake 3.18: named as too old" stderr_is "Missing for the set 'program':
  CMake 3.25 or later (cmake)
$(advice cmake cmake cmake)
"

# No c++, g++ or clang++, but a compiler under a versioned name: named, and taken through CXX.
make_path c++ g++ clang++
for name in "$FAKE"/g++-* "$FAKE"/clang++-*; do rm -f "$name"; done
ln -s "$(command -v g++)" "$FAKE/g++-77"
deps_as nobody program
check "no c++: exits 1" status_is 1
check "no c++: names the compiler, the one that is there and its packages" \
  stderr_is "Missing for the set 'program':
  a C++20 compiler (c++, g++ or clang++, or the one CXX names)
    (g++-77 is there: CXX=g++-77 names it)
$(advice g++ "gcc-c++ libstdc++-static" gcc)
"
deps_as nobody program CXX=g++-77
check "CXX=g++-77: the program's set is there" status_is 0
check "CXX=g++-77: says nothing" stderr_empty

# A pkg-config that finds nothing, and no tmux, for the tests: each thing named, the packages of
# all of them together.
make_path tmux
stand_in pkg-config 'exit 1'
deps_as nobody test
check "no ncursesw, libinih, SQLite, GoogleTest, tmux: exits 1" status_is 1
check "no ncursesw, libinih, SQLite, GoogleTest, tmux: each named with its packages" \
  stderr_is "Missing for the set 'test':
  ncursesw for pkg-config (pkg-config ncursesw)
  the INI reader libinih for pkg-config (pkg-config inih)
  SQLite for pkg-config (pkg-config sqlite3)
  GoogleTest for pkg-config (pkg-config gtest gmock)
  tmux
$(advice "libncurses-dev libinih-dev libsqlite3-dev libgtest-dev libgmock-dev tmux" \
         "ncurses-devel ncurses-static inih-devel sqlite-devel sqlite-static gtest-devel gmock-devel tmux" \
         "ncurses libinih sqlite gtest tmux")
"

# As root on Debian: apt-get (a stand-in that logs its arguments) installs what is missing, here
# by putting the command in place, and the script looks again.
if [ "$(id -u)" -eq 0 ]; then
  make_path make
  stand_in apt-get "echo \"\$*\" >>'$SAVED/apt-get.log'
case \"\$*\" in install*make*) ln -s '$(command -v make)' '$FAKE/make' ;; esac"
  deps_as root program
  check "as root, no make: apt-get brings it, exit 0" status_is 0
  check "as root: apt-get updates, then installs the Debian package" \
    holds "$SAVED/apt-get.log" $'update -qq\ninstall -y -qq make\n'
  check "as root: says what it installs" holds "$SAVED/stdout" $'Installing: make\n'
  check "as root: nothing on stderr" stderr_empty

  rm -f "$SAVED/apt-get.log" "$FAKE/make"
  stand_in apt-get "echo \"\$*\" >>'$SAVED/apt-get.log'"
  deps_as root program
  check "as root, apt-get brings nothing: exits 1" status_is 1
  check "as root, apt-get brings nothing: names what is still missing" \
    stderr_is "Missing for the set 'program':
  make
$(advice make make make)
"
  rm -f "$SAVED/apt-get.log"
  deps_as root program QX_SKIP_DEPS=1
  check "as root, QX_SKIP_DEPS=1: exits 0" status_is 0
  check "as root, QX_SKIP_DEPS=1: apt-get never runs" absent "$SAVED/apt-get.log"
else
  echo "note: not root; the cases of an install with apt-get need root"
fi
finish
