#!/usr/bin/env bash
# The bash completion (completion/qxvorn.bash, installed as share/bash-completion/completions/
# qxvorn): every option the built program's --help lists, a folder after -C and --directory, a
# file or folder after --show, also written --show=FILE, the platforms after --import and a
# folder after them, and nothing for a word the program would refuse.
source "$(dirname "$0")/lib.sh"
COMPLETION=$QX_SOURCE/completion/qxvorn.bash

mkdir "$BOARD/raw" "$BOARD/reports" "$BOARD/raw/old"
touch "$BOARD/areas.bbs" "$BOARD/ranked.bbs" "$BOARD/readme.txt" "$BOARD/raw/archive.bbs" \
  "$BOARD/raw/all.bbs" "$BOARD/raw/old/areas1.bbs"
# offered WORD...: what the completion offers for the last WORD of the command line "WORD...",
# one a line, sorted, as bash would call it (with "=" breaking words, as bash's default has it).
offered() {
  (cd "$BOARD" && bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _qxvorn
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"' sh "$COMPLETION" "$@") | sort
}
offers() {  # offers "WORDS" "EXPECTED": the completions of WORDS are the words EXPECTED
  local -a words
  read -r -a words <<<"$1"
  [ "${1: -1}" = " " ] && words+=("")
  diff <(tr ' ' '\n' <<<"$2" | sed '/^$/d' | sort) <(offered "${words[@]}") >/dev/null ||
    { echo "  offered: $(offered "${words[@]}" | tr '\n' ' ')"; return 1; }
}

OPTIONS="-C --directory -h --help -V --version --check --show --color --format --import"
FILES="areas.bbs ranked.bbs raw readme.txt reports"
# A command line (a trailing blank: a new, empty word) and what it must offer.
while IFS='|' read -r line expected; do
  check "'$line' offers: ${expected:-nothing}" offers "$line" "$expected"
done <<EOF
qxvorn |$OPTIONS
qxvorn -|$OPTIONS
qxvorn --|--directory --help --version --check --show --color --format --import
qxvorn --sh|--show
qxvorn --color = a|auto always
qxvorn --show ranked.bbs --color = |auto always never
qxvorn --show ranked.bbs --format = |text terminal ansi html
qxvorn --show ranked.bbs --format |text terminal ansi html
qxvorn --show ranked.bbs --format = h|html
qxvorn --check --format = |text json
qxvorn --check --format = j|json
qxvorn --fo|--format
qxvorn --show |$FILES
qxvorn --show r|ranked.bbs raw readme.txt reports
qxvorn --show =|$FILES
qxvorn --show = ra|ranked.bbs raw
qxvorn -C |raw reports
qxvorn -C re|reports
qxvorn --directory = r|raw reports
qxvorn -C raw --show a|all.bbs archive.bbs
qxvorn -Craw --show a|all.bbs archive.bbs
qxvorn --directory = raw --show = a|all.bbs archive.bbs
qxvorn -C raw -C old --show |areas1.bbs
qxvorn -C raw -C $BOARD/reports --show |
qxvorn -C nowhere --show a|
qxvorn --import = |synchronet enigma
qxvorn --import s|synchronet
qxvorn --import = enigma |raw reports
qxvorn -C raw --import synchronet r|raw reports
qxvorn --bogus|
EOF

# The file of --show completed in the middle of the line: a -C after it counts too, since the
# program enters every folder before it looks for the file.
middle=$(cd "$BOARD" && bash --norc --noprofile -c '
  source "$1"
  COMP_WORDS=(qxvorn --show a -C raw); COMP_CWORD=2
  _qxvorn
  printf "%s\n" "${COMPREPLY[@]}"' sh "$COMPLETION" | sort | tr '\n' ' ')
check "'qxvorn --show a<TAB> -C raw' offers the files of raw" test "$middle" = "all.bbs archive.bbs "
check "the completion is for qxvorn" \
  test "$(bash --norc --noprofile -c 'source "$1"; complete -p qxvorn' sh "$COMPLETION")" = \
  "complete -F _qxvorn qxvorn"
# Each option of the usage text, "  -C, --directory=DIR  ...", short and long, is offered.
"$QX_BINARY" --help | sed -n 's/^  \(-[A-Za-z]\), \(--[a-z-]*\).*/\1\n\2/p; s/^      \(--[a-z-]*\).*/\1/p' \
  >"$SAVED/options"
check "the usage text lists options" test -s "$SAVED/options"
offered qxvorn - >"$SAVED/offered"
while read -r option; do
  check "$option is offered" grep -qx -- "$option" "$SAVED/offered"
done <"$SAVED/options"
finish
