#!/bin/bash
# Runs a Windows program under Wine with a prefix kept in the build folder.
# The prefix is created once (about 30 s); one wineserver stays alive (-p) for the whole test run.
set -u
prefix=${LUMO_WINEPREFIX:-}
if [ -z "$prefix" ]; then
  # ctest runs tests from their build subfolder; keep one prefix per build tree.
  dir=$PWD
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  if [ -f "$dir/CMakeCache.txt" ]; then prefix=$dir/wineprefix; else prefix=$PWD/wineprefix; fi
fi
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || wine=$(command -v wine)

# Wine's background services live as long as the persistent server and inherit the standard
# streams of the process that started them; started from a test they would hold ctest's output
# pipe open forever. So the server and services are started here, detached from our streams.
mkdir -p "$prefix"
(
  flock 9
  pid=$(cat "$prefix/.server-pid" 2>/dev/null || true)
  if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null || [ ! -f "$prefix/system.reg" ]; then
    wineserver -p </dev/null >/dev/null 2>&1
    "$wine" wineboot </dev/null >/dev/null 2>&1
    pgrep -n -u "$(id -u)" -x wineserver >"$prefix/.server-pid" 2>/dev/null || true
  fi
) 9>"$prefix.lock"
exec "$wine" "$@"
