# shellcheck shell=bash
# Bash completion for qxvorn: its options; a folder after -C and --directory; a file after
# --show, also as --show=FILE, from the folder the -C options lead to, where the program looks
# for it; auto, always or never after --color=; after --format= the formats of --show, or those
# of --check when it is on the line; synchronet or enigma after --import=, and the platform's
# folder after that. Installed as share/bash-completion/completions/qxvorn.

# The folder the -C and --directory options of the command line lead to, each from the one
# before, as the program enters them all before it looks for the --show file; the word being
# completed, COMP_WORDS[$1], is none of them. Empty for none.
_qxvorn_folder() {
  local k=1 word value folder=""
  while [ "$k" -lt "${#COMP_WORDS[@]}" ]; do
    word=${COMP_WORDS[k]}
    value=""
    case $word in
      -C | --directory)
        k=$((k + 1))
        [ "${COMP_WORDS[k]:-}" = "=" ] && k=$((k + 1))
        value=${COMP_WORDS[k]:-}
        ;;
      -C?*) value=${word#-C} ;;
    esac
    if [ -n "$value" ] && [ "$k" -ne "$1" ]; then
      case $value in
        /*) folder=$value ;;
        *) folder=${folder:+$folder/}$value ;;
      esac
    fi
    k=$((k + 1))
  done
  printf '%s' "$folder"
}

_qxvorn() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=""
  [ "$COMP_CWORD" -ge 1 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "=" breaks words: "--show=ra" comes as "--show" "=" "ra", and "--show=" ends in "=".
  if [ "$cur" = "=" ]; then
    cur=""
  elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -ge 2 ]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  case $prev in
    -C | --directory)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --show)
      compopt -o filenames 2>/dev/null
      local folder
      folder=$(_qxvorn_folder "$COMP_CWORD")
      mapfile -t COMPREPLY < <(cd "${folder:-.}" 2>/dev/null && compgen -f -- "$cur")
      return
      ;;
    --color)
      mapfile -t COMPREPLY < <(compgen -W "auto always never" -- "$cur")
      return
      ;;
    --format)
      local formats="text terminal ansi html" word
      for word in "${COMP_WORDS[@]}"; do [ "$word" = --check ] && formats="text json"; done
      mapfile -t COMPREPLY < <(compgen -W "$formats" -- "$cur")
      return
      ;;
    --import)
      mapfile -t COMPREPLY < <(compgen -W "synchronet enigma" -- "$cur")
      return
      ;;
  esac
  # The word after "--import=PLATFORM" (or "--import PLATFORM") is the platform's folder.
  local k
  for ((k = 1; k < COMP_CWORD; k++)); do
    if [ "${COMP_WORDS[k]}" = --import ] && [[ $cur != -* ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
    fi
  done
  mapfile -t COMPREPLY < <(compgen -W \
    "-C --directory -h --help -V --version --check --show --color --format --import" \
    -- "$cur")
}
complete -F _qxvorn qxvorn
