#!/usr/bin/env bash
# The checks `make lint` runs (and `make test` with it): the C and C++ files as .clang-format
# lays them out, every shell script of the repository clean under shellcheck (.shellcheckrc),
# and the system's code under src/ clean under the checks of .clang-tidy, read with the
# compilation database of BUILD_DIR. Names each file that fails; exits 1 when any did.
#
#   scripts/lint.sh BUILD_DIR [JOBS]
set -uo pipefail

build=${1:?build directory with compile_commands.json}
jobs=${2:-1}
cd "$(dirname "$0")/.." || exit 1
failed=0

mapfile -t cpp < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' \
                     'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if clang-format --dry-run --Werror "${cpp[@]}"; then
  echo "lint: ${#cpp[@]} C and C++ files formatted as .clang-format says"
else
  echo "lint: format them with clang-format -i FILE" >&2
  failed=1
fi

mapfile -t scripts < <(git ls-files '*.sh' .ci/run)
if shellcheck "${scripts[@]}"; then
  echo "lint: ${#scripts[@]} shell scripts clean under shellcheck"
else
  failed=1
fi

# The tests are left out: the macros of their framework make the analysis slow. So is the other
# platform's side of each seam (NAME_windows.cpp beside NAME_posix.cpp), which this build does
# not compile: what the build's compilation database does not name.
mapfile -t code < <(git ls-files 'src/*.cpp' | grep -v '_test\.cpp$')
if [ -f "$build/compile_commands.json" ]; then
  mapfile -t code < <(for file in "${code[@]}"; do
    grep -qF "\"file\": \"$PWD/$file\"" "$build/compile_commands.json" && echo "$file"
  done)
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: no $build/compile_commands.json; configure the build first" >&2
  failed=1
else
  # clang-tidy counts the warnings of the checks left out on standard error: not shown.
  log=$(mktemp)
  if printf '%s\n' "${code[@]}" | xargs -P "$jobs" -n 2 clang-tidy -p "$build" --quiet >"$log" 2>&1
  then
    echo "lint: ${#code[@]} source files clean under .clang-tidy"
  else
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$log" >&2
    failed=1
  fi
  rm -f "$log"
fi
exit "$failed"
