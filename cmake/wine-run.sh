#!/bin/bash
# Runs a Windows program under Wine with a prefix kept in the build folder.
# The prefix is created once (about 30 s); its wineserver stays alive (-p) for the whole test run.
# LUMO_WINEPREFIX names another prefix; LUMO_WINE_DPI sets the DPI of a prefix as it is set up, and
# LUMO_WINE_THEME=dark its user's choice of dark apps.
# Without a DISPLAY it uses the virtual display that cmake/wine-display.sh started for the build tree
# (ctest does so before the first Windows test), and says so when there is none.
set -u
# ctest runs tests from their build subfolder; keep one prefix per build tree.
build=$PWD
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
[ -f "$build/CMakeCache.txt" ] || build=$PWD
prefix=${LUMO_WINEPREFIX:-$build/wineprefix}
if [ -z "${DISPLAY:-}" ]; then
  if [ -s "$build/wine-display/display" ]; then
    export DISPLAY=$(cat "$build/wine-display/display")
  else
    echo "wine-run.sh: no DISPLAY; Wine needs an X display (ctest in the build folder starts a virtual one," \
      "or run Xvfb and set DISPLAY)" >&2
  fi
fi
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || wine=$(command -v wine)

# Wine's background services live as long as the persistent server and inherit the standard
# streams of the process that started them; started from a test they would hold ctest's output
# pipe open forever. So the server and services are started here, detached from our streams.
mkdir -p "$prefix"
server_running() {
  # The server of a prefix works in a folder named server-DEV-INODE after that prefix.
  local want p
  want=server-$(stat -c '%D' "$prefix" | sed 's/^0*//')-$(printf '%x' "$(stat -c '%i' "$prefix")")
  for p in $(pgrep wineserver); do
    [ "$(basename "$(readlink "/proc/$p/cwd" 2>/dev/null)")" = "$want" ] && return 0
  done
  return 1
}
(
  flock 9
  if [ ! -f "$prefix/system.reg" ] || ! server_running; then
    wineserver -p </dev/null >/dev/null 2>&1 9>&-
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&-
    # Debian 12's Wine leaves the prefix's Fonts folder empty and does not read its own fonts (the
    # fonts-wine package) where they are installed; without Marlett the caption buttons are drawn
    # as the letters "0 1 r", and without Tahoma, the face of the system fonts, a hinted stand-in
    # is used. Wine reads the fonts of the Fonts folder. Its Tahoma Bold has bold glyphs only in
    # the bitmaps of small sizes (to 12 pixels, the system fonts at 96 DPI); larger, as at 144 DPI,
    # it draws regular glyphs, so above 96 DPI it is left out and Wine makes bold from Tahoma.
    skip=
    [ "${LUMO_WINE_DPI:-96}" -gt 96 ] && skip=tahomabd.ttf
    for fonts in "$(dirname "$(readlink -f "$wine")")/../../share/wine/fonts" /usr/share/wine/fonts; do
      [ -f "$fonts/marlett.ttf" ] || continue
      copy=()
      for font in "$fonts"/*.ttf "$fonts"/*.fon; do
        [ "$(basename "$font")" = "$skip" ] || copy+=("$font")
      done
      cp -n "${copy[@]}" "$prefix/drive_c/windows/Fonts/"
      break
    done
    # Wine ships no Courier New, the face of prefixes and monospace runs; the metric-compatible
    # free face stands in so that monospace text lines up as it does on Windows.
    "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Courier New' /t REG_SZ /d 'Liberation Mono' /f \
      </dev/null >/dev/null 2>&1 9>&-
    # Without a window manager (Xvfb in tests) every top-level DestroyWindow waits 2 s for one;
    # unmanaged windows skip that. A desktop session (LUMO_WINE_MANAGED=1) keeps the manager's frames.
    if [ -z "${LUMO_WINE_MANAGED:-}" ]; then
      "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 9>&-
    fi
    # The user's choice of dark apps (LUMO_WINE_THEME=dark), as Windows 10 and 11 keep it; a prefix of
    # its own keeps the other tests light.
    if [ "${LUMO_WINE_THEME:-}" = dark ]; then
      "$wine" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' /v AppsUseLightTheme \
        /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 9>&-
    fi
    # The DPI that Wine reports (LUMO_WINE_DPI, such as 144); a prefix of its own keeps other tests at 96.
    if [ -n "${LUMO_WINE_DPI:-}" ]; then
      "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$LUMO_WINE_DPI" /f \
        </dev/null >/dev/null 2>&1 9>&-
    fi
  fi
) 9>"$prefix.lock"
exec "$wine" "$@"
