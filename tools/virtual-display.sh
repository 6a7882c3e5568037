# Sourced by the scripts that run Windows programs without a display of the user's.
# start_virtual_display [WIDTHxHEIGHT]: starts Xvfb on the first free display number (as the X server
# finds it), exports DISPLAY and sets xvfb_pid, which the caller's cleanup kills.
start_virtual_display() {
  local displayfile
  displayfile=$(mktemp)
  Xvfb -displayfd 1 -screen 0 "${1:-1280x1024}x24" -nolisten tcp >"$displayfile" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -n1 "$displayfile")
  rm -f "$displayfile"
}
