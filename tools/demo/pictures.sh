#!/bin/bash
# tools/demo/pictures.sh [--replace] [--scene NAME] [--scenario FILE] [--keys KEYS] [PICTURE...]
# Takes the README's pictures with the demo (tools/demo/run.sh) on a virtual display, each as its
# caption says, with real key presses where a key shows the scene. They are written to build/pictures
# (LUMO_BUILD_DIR/pictures), or with --replace over the committed ones in docs/screenshots.
#   PICTURE      synchronised highlight log notification connect-dialog dpi-96 dpi-144 theme-light
#                theme-dark colours-light colours-dark (all of them when none is named)
#   --scene NAME a scene of your own in the light and the dark theme instead: NAME-light.png and
#                NAME-dark.png, of the demo (or of --scenario FILE, another scenario for the test relay)
#                once synchronised and once KEYS are pressed (--keys "ctrl+n alt+shift+h": key presses
#                as a user makes them, one after the other, modifiers first and joined by "+")
# Each run of the demo takes 20 to 30 s (the first time more: the builds and the Wine prefixes).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${LUMO_BUILD_DIR:-$root/build}
out=$build/pictures
scene= scenario= keys=
pictures=()
all=(synchronised highlight log notification connect-dialog dpi-96 dpi-144 theme-light theme-dark colours-light
  colours-dark)
usage() { sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case $1 in
    --replace) out=$root/docs/screenshots ;;
    --scene) [ $# -ge 2 ] || usage; scene=$2; shift ;;
    --scenario) [ $# -ge 2 ] || usage; scenario=$(realpath "$2"); shift ;;
    --keys) [ $# -ge 2 ] || usage; keys=$2; shift ;;
    -*) usage ;;
    *) [[ " ${all[*]} " == *" $1 "* ]] || { echo "no such picture: $1" >&2; usage; }; pictures+=("$1") ;;
  esac
  shift
done
[ -n "$scene" ] || [ -z "$scenario$keys" ] || { echo "--scenario and --keys go with --scene NAME" >&2; exit 2; }
[ ${#pictures[@]} -gt 0 ] || [ -n "$scene" ] || pictures=("${all[@]}")
wanted() { [[ " ${pictures[*]} " == *" $1 "* ]]; }
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/lumo-pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One run of the demo without a display: NAME ENVIRONMENT... (the demo's variables).
demo() {
  local name=$1
  shift
  echo "=== pictures: $name"
  env -u DISPLAY "$@" bash "$root/tools/demo/run.sh"
}
taken() {  # FILE: the picture is in place
  cp "$work/$1" "$out/$1"
  echo "=== picture: $out/$1"
}

if [ -n "$scene" ]; then
  for theme in light dark; do
    demo "$scene-$theme" LUMO_DEMO_SHOT="$work/$scene-$theme.png" LUMO_DEMO_THEME=$theme \
      ${scenario:+LUMO_DEMO_SCENARIO="$scenario"} ${keys:+LUMO_DEMO_KEYS="$keys"}
    taken "$scene-$theme.png"
  done
  exit 0
fi

# The normal view at 96 DPI in the light theme is the first three pictures' scene; the moments after it.
moments=()
for p in highlight log notification connect-dialog; do wanted "$p" && moments=(LUMO_DEMO_MOMENTS="$work"); done
if wanted synchronised || wanted dpi-96 || wanted theme-light || [ ${#moments[@]} -gt 0 ]; then
  demo "the synchronised window at 96 DPI, light${moments:+, and the moments after it}" \
    LUMO_DEMO_SHOT="$work/synchronised.png" "${moments[@]}"
  for p in synchronised dpi-96 theme-light; do
    wanted "$p" && { [ "$p" = synchronised ] || cp "$work/synchronised.png" "$work/$p.png"; taken "$p.png"; }
  done
  for p in highlight log notification connect-dialog; do wanted "$p" && taken "$p.png"; done
fi
if wanted dpi-144; then
  demo "144 DPI" LUMO_DEMO_SHOT="$work/dpi-144.png" LUMO_DEMO_DPI=144
  taken dpi-144.png
fi
if wanted theme-dark; then
  demo "the dark theme" LUMO_DEMO_SHOT="$work/theme-dark.png" LUMO_DEMO_THEME=dark
  taken theme-dark.png
fi
# The #colours buffer (the next after the one shown first), whose colours the contrast rule corrects.
for theme in light dark; do
  if wanted colours-$theme; then
    demo "#colours, $theme" LUMO_DEMO_SHOT="$work/colours-$theme.png" LUMO_DEMO_THEME=$theme LUMO_DEMO_KEYS=ctrl+n
    taken colours-$theme.png
  fi
done
