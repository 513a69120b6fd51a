#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need, when
# any is missing (the package check of the test command included). Needs root
# (or sudo). Optional checks name their extras: `fuzz` (clang for
# fuzz/run.sh), `live-bench` (the X tools scripts/live-bench.sh uses).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libsdl2-dev libx11-dev libxext-dev libopenmpt-dev libpixman-1-dev libpng-dev zlib1g-dev
  libgtest-dev libbenchmark-dev libxxhash-dev
  console-setup-linux
  xvfb xdotool ffmpeg
  dpkg-dev lintian desktop-file-utils man-db file
  emscripten binaryen brotli chromium python3-websocket npm
)
for extra in "$@"; do
  case "$extra" in
    fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    live-bench) packages+=(xvfb xdotool) ;;
    *) echo "setup: unknown extra '$extra' (fuzz or live-bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  # A Node.js from elsewhere brings its own npm (and conflicts with Debian's).
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: run as root or install sudo (missing: ${missing[*]})" >&2; exit 1; }
  sudo=sudo
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
