#!/bin/bash
# The demo: builds Lumo (Windows, mingw) and the test relay (native), starts the relay on loopback
# with a demo scenario and Lumo against it under Wine.
#   With a DISPLAY, the window opens; close it to end the demo.
#   Without one, Lumo runs on a virtual display; once it is synchronised a screenshot is saved
#   (LUMO_DEMO_SHOT, default build/demo.png) and both programs are stopped. LUMO_DEMO_DPI=144 runs
#   Lumo at 144 DPI; LUMO_DEMO_THEME=dark runs it for a user who chose dark apps. LUMO_DEMO_SCENARIO
#   is another scenario for the relay, LUMO_DEMO_KEYS keys pressed before the screenshot (real key
#   presses, such as "ctrl+n alt+shift+h"), LUMO_DEMO_MOMENTS=DIR the README's other pictures
#   (tools/demo/pictures.sh takes them all).
# On Windows, run the relay on a Linux machine or WSL (see the README) and start lumo.exe with its
# address and port.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
. "$root/tools/virtual-display.sh"
build=${LUMO_BUILD_DIR:-$root/build}
jobs=${LUMO_JOBS:-$(nproc)}
shot=${LUMO_DEMO_SHOT:-$build/demo.png}
port=${LUMO_DEMO_PORT:-0}
scenario=${LUMO_DEMO_SCENARIO:-$root/tools/demo/demo.scenario}
scenario=$(realpath "$scenario")

relay_pid= lumo_pid= xvfb_pid= prefix= own_server= work=

# A process and every process it started, by their ids, all found before any is ended (an orphan
# would be lost to the search).
tree() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1"); do tree "$child"; done
}
kill_tree() {
  # shellcheck disable=SC2046
  kill $(tree "$1") 2>/dev/null || true
}

# On every way out (the end, an error, Ctrl+C, kill), from the first build on: Lumo with whatever
# its start still runs (the first start sets up the prefix, each step a Wine program of its own), the
# relay, the Wine server of the demo's prefix with Wine's services (unless it was running before the
# demo), the virtual display.
cleanup() {
  trap - EXIT INT TERM
  [ -n "$lumo_pid" ] && kill_tree "$lumo_pid"
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null || true
  [ -n "$relay_pid" ] && wait "$relay_pid" 2>/dev/null || true
  [ -n "$own_server" ] && WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$work" ] && rm -rf "$work"
  return 0
}
trap cleanup EXIT
trap 'echo "=== interrupted; stopping" >&2; exit 130' INT TERM

bash "$root/tools/setup.sh"

# The builds print nothing unless they fail; the first one takes a while, later ones a moment.
built() { [ -f "$1" ] && echo "(built before: a moment)" || echo "(the first time: about $2 on 2 cores)"; }
echo "=== building the test relay (native) $(built "$build/native/tools/relay/lumo-test-relay" "25 s")"
cmake -S "$root" -B "$build/native" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build/native" -j "$jobs" --target lumo-test-relay >/dev/null
echo "=== building lumo.exe (mingw) $(built "$build/windows/src/ui/lumo.exe" "35 s")"
cmake -S "$root" -B "$build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build/windows" -j "$jobs" --target lumo lumo-probe >/dev/null

relay=$build/native/tools/relay/lumo-test-relay
lumo=$build/windows/src/ui/lumo.exe
probe=$build/windows/tests/probe/lumo-probe.exe
work=$(mktemp -d "${TMPDIR:-/tmp}/lumo-demo.XXXXXX")

# The Wine server of a prefix, if one runs: it works in a folder named server-DEV-INODE after it.
wine_server() {
  local want p
  [ -d "$1" ] || return 0
  want=server-$(stat -c '%D' "$1" | sed 's/^0*//')-$(printf '%x' "$(stat -c '%i' "$1")")
  for p in $(pgrep wineserver); do
    [ "$(basename "$(readlink "/proc/$p/cwd" 2>/dev/null)")" = "$want" ] && echo "$p"
  done
  return 0
}


# LUMO_DEMO_DPI (such as 144) runs Lumo at that DPI, in a prefix of its own set up with it.
if [ -n "${LUMO_DEMO_DPI:-}" ] && [ "$LUMO_DEMO_DPI" != 96 ]; then
  export LUMO_WINEPREFIX=$build/windows/wineprefix-$LUMO_DEMO_DPI LUMO_WINE_DPI=$LUMO_DEMO_DPI
fi
# LUMO_DEMO_THEME=dark runs Lumo as for a user who chose dark apps, in a prefix of its own set up so.
if [ "${LUMO_DEMO_THEME:-}" = dark ]; then
  export LUMO_WINEPREFIX=$build/windows/wineprefix-dark LUMO_WINE_THEME=dark
fi
# A desktop has a window manager: a prefix of its own that keeps the manager's frames.
if [ -n "${DISPLAY:-}" ]; then
  export LUMO_WINEPREFIX=$build/windows/wineprefix-desktop${LUMO_WINE_DPI:+-$LUMO_WINE_DPI}${LUMO_WINE_THEME:+-$LUMO_WINE_THEME} \
    LUMO_WINE_MANAGED=1
fi
prefix=${LUMO_WINEPREFIX:-$build/windows/wineprefix}
[ -z "$(wine_server "$prefix")" ] && own_server=1
if [ -f "$prefix/system.reg" ]; then
  starting="starting Wine (about 5 s)"
else
  starting="starting Wine (the first start creates its prefix, $prefix: about 30 s)"
fi

# Wine programs run from the Windows build folder, where cmake/wine-run.sh keeps its prefix.
# With exec all the way down, the job's pid is the Windows program's own process.
wine_run() { (cd "$build/windows" && exec bash "$root/cmake/wine-run.sh" "$@"); }

"$relay" --auto --loop --port "$port" --port-file "$work/port" --control-port-file "$work/control" \
  "$scenario" >"$work/commands.log" 2>"$work/relay.log" &
relay_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && [ -s "$work/control" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { cat "$work/relay.log" >&2; echo "the relay did not start" >&2; exit 1; }
port=$(cat "$work/port")
echo "=== the relay listens on 127.0.0.1:$port"

if [ -n "${DISPLAY:-}" ]; then
  echo "=== $starting and Lumo on $DISPLAY; close its window to end the demo"
  # Waited for, not run in the foreground, so that a signal to this script ends the demo at once.
  wine_run "$lumo" 127.0.0.1 "$port" &
  lumo_pid=$!
  wait "$lumo_pid" || true
  lumo_pid=
  exit 0
fi

start_virtual_display 1024x768
echo "=== no display: running on the virtual display $DISPLAY"
echo "=== $starting, then Lumo, until it is synchronised (a few seconds more)"

# Wine's own diagnostics (no sound card on a server, ...) go to a log, not the terminal.
wine_run "$lumo" 127.0.0.1 "$port" 2>"$work/lumo.log" &
lumo_pid=$!

# Lumo is synchronised once it has answered the ping that follows the scenario's last event: it
# processes events in order. Asked through the relay's control port.
synchronised=
exec 3<>"/dev/tcp/127.0.0.1/$(cat "$work/control")"
for _ in $(seq 240); do
  echo commands >&3
  IFS= read -r reply <&3
  case $reply in *ping_response*) synchronised=1; break ;; esac
  kill -0 "$lumo_pid" 2>/dev/null || break
  sleep 0.5
done
exec 3>&-
[ -n "$synchronised" ] || { echo "Lumo did not synchronise; the relay said:" >&2; cat "$work/relay.log" >&2; exit 1; }
echo "=== Lumo is synchronised"
sleep 7  # the first lines of the trickle, and the paint

# The main window (or the named window) only, if X can tell where it is; else the whole screen.
shoot() {  # FILE [WINDOW NAME]
  local crop=() geometry x y w h
  mkdir -p "$(dirname "$1")"
  if geometry=$(xwininfo -name "${2:-Lumo}" 2>/dev/null); then
    x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
    y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
    w=$(awk '/Width:/ {print $2}' <<<"$geometry")
    h=$(awk '/Height:/ {print $2}' <<<"$geometry")
    [ -n "$x" ] && [ -n "$w" ] && crop=(-crop "${w}x${h}+${x}+${y}" +repage)
  fi
  import -window root "${crop[@]}" "$1"
  echo "=== screenshot: $1"
}
step() { printf '%s\n' "$@" >&3; local reply; IFS= read -r reply <&3; [ "$reply" = ok ] || echo "relay: $reply" >&2; }

# Keys pressed as a user presses them, into the window brought to the front.
for keys in ${LUMO_DEMO_KEYS:-}; do
  wine_run "$probe" window "key $keys" >/dev/null
  sleep 1
done
[ -n "${LUMO_DEMO_KEYS:-}" ] && sleep 2
shoot "$shot"

# More moments for the README (LUMO_DEMO_MOMENTS=DIR): a private message that arrived while the
# window was minimized, the log view, and the connect dialog.
moments=${LUMO_DEMO_MOMENTS:-}
if [ -n "$moments" ]; then
  exec 3<>"/dev/tcp/127.0.0.1/$(cat "$work/control")"
  # The trickle stops first: a private line of it while minimized would be the notification, and this
  # line would wait behind it (Wine's notification area never says that a balloon has gone).
  step 'repeat off'
  wine_run "$probe" window minimize >/dev/null
  sleep 1
  # A line in the current buffer while the window is minimized: unseen, it comes below the unread
  # separator.
  step 'line "#lumo" "<" fg 12 "bob" reset "> has anyone seen alice today?"'
  step 'line "alice" "<alice> " fg 12 "lumo" reset ": are you still around? the release notes need a look"'
  # Unseen, it is a notification too: Wine's notification area, a small window at the top left of the
  # screen, with the balloon below it.
  for _ in $(seq 20); do xwininfo -name "Wine System Tray" >/dev/null 2>&1 && break; sleep 0.5; done
  sleep 3
  import -window root -crop 380x104+0+0 +repage "$moments/notification.png"
  echo "=== screenshot: $moments/notification.png"
  wine_run "$probe" window restore >/dev/null
  sleep 2
  shoot "$moments/highlight.png"
  # The log view is asked for as a user does, with Alt+h (real key presses into the window in front).
  wine_run "$probe" window "key alt+h" >/dev/null
  sleep 3
  shoot "$moments/log.png"
  wine_run "$probe" window "key alt+h" >/dev/null
  exec 3>&-
fi

# Close the window as a user would; Lumo then ends with exit code 0.
wine_run "$probe" window close >/dev/null || true
status=0
for _ in $(seq 100); do kill -0 "$lumo_pid" 2>/dev/null || break; sleep 0.1; done
wait "$lumo_pid" || status=$?
lumo_pid=
echo "=== Lumo ended with exit code $status; received commands:"
sed 's/^/  /' "$work/commands.log"

if [ -n "$moments" ]; then
  wine_run "$lumo" 2>>"$work/lumo.log" &
  lumo_pid=$!
  wine_run "$probe" "dialog Connect to Relay" >/dev/null && sleep 2 && shoot "$moments/connect-dialog.png" "Connect to Relay"
  wine_run "$probe" "dialog Connect to Relay" "press 2" >/dev/null || true
  wait "$lumo_pid" || true
  lumo_pid=
fi
