#!/usr/bin/env bash
# The set-up commands as make would run them (make -n: nothing is run or built): `make run` and
# `make install` ask for the program's packages alone and build the program alone, without the
# test programs; `make test` asks for the test tools too.
source "$(dirname "$0")/lib.sh"

commands_of() { make -n --no-print-directory -C "$QX_SOURCE" "$@" >"$SAVED/commands" 2>&1; }
says() { grep -qF -- "$1" "$SAVED/commands" || { echo "  no '$1' in:"; cat "$SAVED/commands"; return 1; }; }
never_says() { ! grep -qF -- "$1" "$SAVED/commands" || { echo "  '$1' in:"; grep -F -- "$1" "$SAVED/commands"; return 1; }; }

for target in run install; do
  commands_of "$target"
  check "make $target: the program's packages" says "scripts/ensure-deps.sh program"
  check "make $target: no test tools" never_says "scripts/ensure-deps.sh test"
  check "make $target: a build without the tests" says "-DQX_TESTS=OFF"
  check "make $target: the program alone" says "--target qxvorn"
  check "make $target: no test run" never_says "ctest"
done
commands_of install
check "make install: installs the program's build" says "cmake --install build-program --prefix"
commands_of test
check "make test: the test tools" says "scripts/ensure-deps.sh test"
check "make test: the tests run" says "ctest"
if [ "$(uname -m)" = x86_64 ]; then
  check "make test: the cross builds" says "-DCMAKE_TOOLCHAIN_FILE=cmake/\$target.cmake"
  check "make test: the cross packages" says "scripts/ensure-deps.sh cross"
fi

STATUS=0
bash "$QX_SOURCE/scripts/ensure-deps.sh" nonsense >"$SAVED/stdout" 2>"$SAVED/stderr" || STATUS=$?
check "ensure-deps.sh refuses a set it does not know" status_is 2
check "ensure-deps.sh names the sets" \
  stderr_is $'usage: scripts/ensure-deps.sh program|test|fuzz|bench|pictures|cross\n'
finish
