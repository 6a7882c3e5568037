#!/bin/bash
# cmake/wine-display.sh start|stop BUILD_DIR: ctest's set-up and clean-up of the Windows tests.
#   start: without a DISPLAY, a virtual X display for the build tree (its number kept in
#          BUILD_DIR/wine-display/display, where cmake/wine-run.sh finds it); with one, that one.
#   stop:  once no other ctest run uses them, the Wine servers of the build tree's prefixes and the
#          virtual display are ended.
# Runs of ctest in one build tree at the same time share the display: each registers its ctest
# process, and the last one to stop (or the next start after a run that was interrupted) cleans up.
set -u
action=$1 build=$2
state=$build/wine-display
mkdir -p "$state"
exec 9>"$state/lock"
flock 9

# The ctest processes that use the display, those still alive.
users=()
[ -f "$state/users" ] && while read -r p; do
  [ -n "$p" ] && [ "$p" != "$PPID" ] && kill -0 "$p" 2>/dev/null && users+=("$p")
done <"$state/users"

xvfb_alive() { [ -s "$state/xvfb.pid" ] && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null; }

stop_all() {
  # The tests' prefixes (wineprefix, wineprefix-144 of the DPI tests and wineprefix-dark of the dark
  # theme's), not the desktop demo's.
  for prefix in "$build"/wineprefix "$build"/wineprefix-[0-9]* "$build"/wineprefix-dark; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null
  done
  if xvfb_alive; then
    kill "$(cat "$state/xvfb.pid")" 2>/dev/null
  fi
  rm -f "$state/xvfb.pid" "$state/display" "$state/users"
}

case $action in
start)
  printf '%s\n' "${users[@]}" "$PPID" >"$state/users"
  if [ -n "${DISPLAY:-}" ]; then
    echo "using the display $DISPLAY"
    exit 0
  fi
  if xvfb_alive && [ -s "$state/display" ]; then
    echo "sharing the virtual display $(cat "$state/display")"
    exit 0
  fi
  # Detached from our streams: ctest waits for every holder of a test's output to let go.
  Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp 8>"$state/display.new" </dev/null >/dev/null 2>&1 9>&- &
  echo $! >"$state/xvfb.pid"
  for _ in $(seq 100); do [ -s "$state/display.new" ] && break; sleep 0.1; done
  [ -s "$state/display.new" ] || { echo "Xvfb did not start" >&2; exit 1; }
  echo ":$(head -n1 "$state/display.new")" >"$state/display"
  rm -f "$state/display.new"
  echo "started the virtual display $(cat "$state/display") (Xvfb, pid $(cat "$state/xvfb.pid"))"
  ;;
stop)
  if [ ${#users[@]} -gt 0 ]; then
    printf '%s\n' "${users[@]}" >"$state/users"
    echo "another ctest run still uses the display; left running"
  else
    stop_all
    echo "ended the Wine servers of $build and the virtual display it started"
  fi
  ;;
*)
  echo "usage: $0 start|stop BUILD_DIR" >&2
  exit 2
  ;;
esac
