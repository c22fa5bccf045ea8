# Shared helpers for the tests on a real terminal: the tmux server named by $T, its one pane.
pane() { $T capture-pane -p -t t; }
flags() { $T display -p -t t '#{alternate_on} #{cursor_flag}'; }
wait_for() {  # wait_for PATTERN: up to 20 s for a pane line to match
  local tries=200
  until pane | grep -q -- "$1"; do
    tries=$((tries - 1))
    if [ "$tries" -le 0 ]; then echo "  timed out waiting for '$1'; the pane:"; pane; return 1; fi
    sleep 0.1
  done
}
