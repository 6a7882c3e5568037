#!/bin/bash
# Runs a Windows program under Wine with a prefix kept in the build folder.
# The prefix is created once (about 30 s); one wineserver stays alive (-p) for the whole test run.
set -u
: "${LUMO_WINEPREFIX:=$PWD/wineprefix}"
prefix=$LUMO_WINEPREFIX
# ctest runs tests from their build subfolder; keep one prefix per build tree by walking up to CMakeCache.txt.
if [ -z "${LUMO_WINEPREFIX_FIXED:-}" ]; then
  dir=$PWD
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ -f "$dir/CMakeCache.txt" ] && prefix=$dir/wineprefix
fi
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || wine=$(command -v wine)
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    [ -f "$prefix/system.reg" ] || { "$wine" wineboot -i >/dev/null 2>&1; wineserver -w; }
  ) 9>"$prefix.lock"
fi
wineserver -p >/dev/null 2>&1 || true
exec "$wine" "$@"
