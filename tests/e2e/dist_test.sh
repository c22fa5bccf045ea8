#!/usr/bin/env bash
# The source tarball (make dist) and the builds a newcomer and a packager make of it: it holds the
# files of the last commit under qxvorn-VERSION/ and nothing else, and in a scratch folder, with
# no git about it, builds on its own. There make (the set-up check skipped) builds the program
# alone, in Release without -Werror and without make's directory lines; make install and make
# uninstall under DESTDIR leave nothing behind; a plain cmake configure picks Release and leaves
# the tests and the benchmarks out until asked for.
source "$(dirname "$0")/lib.sh"
git() { command git -c safe.directory="$QX_SOURCE" -C "$QX_SOURCE" "$@"; }
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # A tree unpacked from a tarball has no commit to make one of.
  echo "note: $QX_SOURCE is not a git checkout; there is no tarball to make"
  finish
  exit 0
fi

VERSION=$("$QX_BINARY" --version | sed -n '1s/^qxvorn //p')
NAME=qxvorn-$VERSION
TARBALL=$SAVED/$NAME.tar.gz
bash "$QX_SOURCE/scripts/make-dist.sh" "$SAVED" >"$SAVED/dist" 2>"$SAVED/dist.stderr"
check "make-dist.sh names the tarball" grep -qx "dist: $TARBALL" "$SAVED/dist"
check "the tarball is named after the program's version" test -s "$TARBALL"
tar -tzf "$TARBALL" | grep -v '/$' | sort >"$SAVED/listing"
git ls-tree -r --name-only HEAD | sed "s|^|$NAME/|" | sort >"$SAVED/tracked"
check "the tarball holds the committed files under $NAME/, and nothing else" \
  diff "$SAVED/tracked" "$SAVED/listing"
for needed in LICENSE NEWS README.md CMakeLists.txt Makefile man/qxvorn.1 completion/qxvorn.bash \
              src/run/main.cpp; do
  check "the tarball holds $needed" grep -qx "$NAME/$needed" "$SAVED/listing"
done

# ---- Unpacked where no git reaches, built by the front door ----
SCRATCH=$SAVED/scratch
mkdir -p "$SCRATCH"
tar -xzf "$TARBALL" -C "$SCRATCH"
TREE=$SCRATCH/$NAME
# The make of this test's own caller must not lend its flags (--no-print-directory among them).
front_door() { (cd "$TREE" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL QX_SKIP_DEPS=1 make JOBS=2 "$@"); }
STATUS=0
front_door >"$SAVED/make" 2>&1 || STATUS=$?
check "make in the unpacked tarball exits 0" status_is 0
[ "$STATUS" -eq 0 ] || tail -n 30 "$SAVED/make"
no_directory_lines() {
  ! grep -E "(Entering|Leaving) directory" "$SAVED/make" || { echo "  (those lines in make's output)"; return 1; }
}
check "make prints no directory lines" no_directory_lines
check "make builds the program" test -x "$TREE/build-program/qxvorn"
check "the program runs: its version" \
  test "$("$TREE/build-program/qxvorn" --version | head -n 1)" = "qxvorn $VERSION"
check "make builds no test program" test -z "$(find "$TREE/build-program" -name '*_tests' -type f)"
check "make builds in Release" grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$TREE/build-program/CMakeCache.txt"
compiled_without_werror() {
  grep -q '"command".* -O2 ' "$TREE/build-program/compile_commands.json" &&
    ! grep -q -- "-Werror" "$TREE/build-program/compile_commands.json"
}
check "make compiles at -O2 without -Werror" compiled_without_werror

STAGE=$SAVED/stage
mkdir "$STAGE"
front_door install DESTDIR="$STAGE" PREFIX=/usr >"$SAVED/install" 2>&1
check "make install DESTDIR=... PREFIX=/usr installs the program there" test -x "$STAGE/usr/bin/qxvorn"
check "make install installs the completion" \
  test -s "$STAGE/usr/share/bash-completion/completions/qxvorn"
front_door uninstall DESTDIR="$STAGE" >"$SAVED/uninstall" 2>&1
check "make uninstall leaves nothing" test -z "$(ls -A "$STAGE")"

# ---- A packager's configure: plain cmake, then with the tests and benchmarks asked for ----
# configured FOLDER ARGUMENT...: configures the tree in FOLDER; its target list in FOLDER.targets.
configured() {
  local folder=$SAVED/$1
  shift
  cmake -S "$TREE" -B "$folder" "$@" >"$folder.log" 2>&1 || { cat "$folder.log"; return 1; }
  cmake --build "$folder" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p' >"$folder.targets"
}
cached() { grep -qx "$2" "$SAVED/$1/CMakeCache.txt" || { echo "  no $2 in $1's cache"; return 1; }; }
has_target() { grep -qx "$2" "$SAVED/$1.targets" || { echo "  no target $2 in $1"; return 1; }; }
lacks_target() { ! grep -qx "$2" "$SAVED/$1.targets" || { echo "  a target $2 in $1"; return 1; }; }
no_gtest() { ! grep -q "^GTest_DIR" "$SAVED/$1/CMakeCache.txt" || { echo "  $1 looked for GoogleTest"; return 1; }; }
check "plain cmake configures" configured plain
check "plain: Release" cached plain "CMAKE_BUILD_TYPE:STRING=Release"
check "plain: Release is -O2" cached plain "CMAKE_CXX_FLAGS_RELEASE:STRING=-O2 -DNDEBUG"
check "plain: no tests" cached plain "BUILD_TESTING:BOOL=OFF"
check "plain: GoogleTest not looked for" no_gtest plain
check "plain: the program's target" has_target plain qxvorn
check "plain: the install and uninstall targets" has_target plain uninstall
check "plain: the package target" has_target plain package
check "plain: no test program" lacks_target plain run_tests
check "plain: no benchmark program" lacks_target plain qx_pass_bench
check "plain: warnings not fatal" cached plain "QX_WERROR:BOOL=OFF"
check "with BUILD_TESTING=ON and QX_BENCH=ON configures" \
  configured asked -DBUILD_TESTING=ON -DQX_BENCH=ON -DCMAKE_BUILD_TYPE=Debug
check "asked: the build type given stays" cached asked "CMAKE_BUILD_TYPE:STRING=Debug"
check "asked: the test programs" has_target asked run_tests
check "asked: the benchmark programs" has_target asked qx_pass_bench
check "the older -DQX_TESTS=ON configures" configured older -DQX_TESTS=ON
check "older: taken as BUILD_TESTING" cached older "BUILD_TESTING:BOOL=ON"
check "older: the test programs" has_target older run_tests
finish
