#!/bin/bash
# Installs what building and testing Lumo needs on Debian: as root with apt-get, otherwise it
# names the missing packages and stops.
set -euo pipefail

packages=(
  cmake make g++ googletest libbenchmark-dev   # native build, tests, benchmarks
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64  # the Windows build
  wine wine64 xvfb xauth                        # running it: Wine on a virtual display
  clang libclang-rt-14-dev                      # the fuzzer
  imagemagick x11-utils                         # screenshots of the demo
  fonts-liberation                              # a stand-in for Courier New under Wine
  fonts-wine                                    # Wine's Marlett (caption buttons) and Tahoma (system fonts)
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Lumo needs these Debian packages, which are not installed:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q "${missing[@]}"
