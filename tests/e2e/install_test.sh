#!/usr/bin/env bash
# The install and the uninstall of the built program, as make install and make uninstall run them
# on the program's build: under DESTDIR and the prefix, the program stripped in bin/, its manual
# page, its bash completion and its documents, and the installed program runs; a second install
# over the first changes nothing; the uninstall removes every file written and every folder made,
# under the install's DESTDIR, and leaves a folder that was there before; it refuses another
# DESTDIR.
source "$(dirname "$0")/lib.sh"
BUILD=$(dirname "$QX_BINARY")
STAGE=$SAVED/stage
PREFIX=/opt/qx
INSTALLED=$STAGE$PREFIX
# A folder of the prefix that is there before the install: it must stay.
mkdir -p "$INSTALLED/bin"

install_program() { DESTDIR=$STAGE cmake --install "$BUILD" --prefix "$PREFIX" --strip >"$SAVED/install" 2>&1; }
# uninstall_program [DESTDIR]: the uninstall, with DESTDIR in its environment when given.
uninstall_program() {
  env -u DESTDIR ${1:+DESTDIR="$1"} cmake --build "$BUILD" --target uninstall >"$SAVED/uninstall" 2>&1
}
# stage_holds PATH...: the stage holds these files and folders (relative to it) and nothing else.
stage_holds() {
  diff <(printf '%s\n' "$@" | sort) <(cd "$STAGE" && find . -mindepth 1 | sed 's|^\./||' | sort) ||
    { echo "  (< expected, > in the stage)"; return 1; }
}
FILES=(opt/qx/bin/qxvorn opt/qx/share/man/man1/qxvorn.1
       opt/qx/share/bash-completion/completions/qxvorn opt/qx/share/doc/qxvorn/LICENSE
       opt/qx/share/doc/qxvorn/NEWS opt/qx/share/doc/qxvorn/README.md)
FOLDERS=(opt opt/qx opt/qx/bin opt/qx/share opt/qx/share/man opt/qx/share/man/man1
         opt/qx/share/bash-completion opt/qx/share/bash-completion/completions
         opt/qx/share/doc opt/qx/share/doc/qxvorn)
stripped() { file -b "$1" | grep -q ', stripped' || { echo "  $(file -b "$1")"; return 1; }; }

check "install exits 0" install_program
check "the stage holds the installed files and their folders alone" \
  stage_holds "${FILES[@]}" "${FOLDERS[@]}"
check "program installed, executable" test -x "$INSTALLED/bin/qxvorn"
check "program stripped" stripped "$INSTALLED/bin/qxvorn"
check "manual page as in the source" same_file "$INSTALLED/share/man/man1/qxvorn.1" "$QX_SOURCE/man/qxvorn.1"
check "manual page lists the error numbers" grep -qF -- "$MISSING" "$INSTALLED/share/man/man1/qxvorn.1"
check "bash completion as in the source" \
  same_file "$INSTALLED/share/bash-completion/completions/qxvorn" "$QX_SOURCE/completion/qxvorn.bash"
for document in LICENSE NEWS README.md; do
  check "$document installed" same_file "$INSTALLED/share/doc/qxvorn/$document" "$QX_SOURCE/$document"
done
check "NEWS starts with the program's version" \
  grep -qx "$("$QX_BINARY" --version | head -n 1 | sed 's/^qxvorn //') (.*)" \
  <(sed -n '/^[0-9]/{p;q}' "$INSTALLED/share/doc/qxvorn/NEWS")

fresh_board bare
QX_BINARY=$INSTALLED/bin/qxvorn run_board
check "installed program completes a run" status_is 0
check "installed program writes the ranked bulletin" \
  same_file "$BOARD/ranked.bbs" "$GOLDEN/ranked.bbs.expected"

# Installed again over itself: the same files, and the uninstall still knows the folders it made.
check "second install exits 0" install_program
check "second install: the same files and folders" stage_holds "${FILES[@]}" "${FOLDERS[@]}"

STATUS=0
uninstall_program "$SAVED/elsewhere" || STATUS=$?
check "uninstall under another DESTDIR fails" test "$STATUS" -ne 0
check "uninstall under another DESTDIR names the install's" grep -qF "DESTDIR=$STAGE," "$SAVED/uninstall"
check "uninstall under another DESTDIR removes nothing" stage_holds "${FILES[@]}" "${FOLDERS[@]}"
# Without DESTDIR: the install's own, from its record.
check "uninstall exits 0" uninstall_program
check "uninstall leaves only the folders that were there before" stage_holds opt opt/qx opt/qx/bin
check "uninstall removes its record" absent "$BUILD/install_record.txt"
STATUS=0
uninstall_program || STATUS=$?
check "a second uninstall fails" test "$STATUS" -ne 0
check "a second uninstall says there is nothing to uninstall" grep -qF "Nothing to uninstall" "$SAVED/uninstall"

# A file of another program in a folder the install made stays, and so does that folder.
install_program
printf '.TH OTHER 1\n' >"$INSTALLED/share/man/man1/other.1"
uninstall_program "$STAGE"
check "another program's file stays, in its folders" stage_holds opt opt/qx opt/qx/bin \
  opt/qx/share opt/qx/share/man opt/qx/share/man/man1 opt/qx/share/man/man1/other.1

# As a user who may not remove the installed files: each is named with the reason, the uninstall
# fails and keeps its record, and an uninstall as root from that record then removes them all.
# The stage, the script and the record where user nobody may reach them, the record in a folder
# of nobody's own, so that nothing but the uninstall keeps it.
STAGE=$TOOLS/stage
INSTALLED=$STAGE$PREFIX
mkdir -p "$INSTALLED/bin" "$TOOLS/build"
check "install for the refused uninstall exits 0" install_program
cp "$BUILD/install_record.txt" "$TOOLS/build/install_record.txt"
cp "$QX_SOURCE/cmake/uninstall.cmake" "$TOOLS/uninstall.cmake"
chmod 644 "$TOOLS/uninstall.cmake"
chown -R nobody "$TOOLS/build"
STATUS=0
"${AS_NOBODY[@]}" env -u DESTDIR cmake -DQX_RECORD="$TOOLS/build/install_record.txt" \
  -P "$TOOLS/uninstall.cmake" >"$SAVED/uninstall" 2>&1 || STATUS=$?
check "an uninstall that may not remove the files fails" test "$STATUS" -ne 0
for file in "${FILES[@]}"; do
  check "it names $file with the reason" grep -qxF "Not removed: $STAGE/$file: Permission denied" \
    "$SAVED/uninstall"
done
claims_nothing() { ! grep -E "Remov(ed|ing) " "$SAVED/uninstall"; }
check "it claims to have removed nothing" claims_nothing
check "it keeps its record" test -s "$TOOLS/build/install_record.txt"
check "the files are all still there" stage_holds "${FILES[@]}" "${FOLDERS[@]}"
STATUS=0
env -u DESTDIR cmake -DQX_RECORD="$TOOLS/build/install_record.txt" -P "$QX_SOURCE/cmake/uninstall.cmake" \
  >"$SAVED/uninstall" 2>&1 || STATUS=$?
check "the uninstall as root from the kept record exits 0" test "$STATUS" -eq 0
check "it removes everything the install made" stage_holds opt opt/qx opt/qx/bin
check "it removes the record" absent "$TOOLS/build/install_record.txt"
finish
