#!/usr/bin/env bash
# The demo in the browser: installs what is missing, fetches the Debian
# source packages of the libraries it compiles, builds the page into
# build/web/ (with a brotli and a gzip copy beside each file) and serves it
# with scripts/serve.py on http://127.0.0.1:8000/ (--port N for another
# port). With --build it only builds.
set -euo pipefail
cd "$(dirname "$0")/.."
serve=1
port=8000
while [ $# -gt 0 ]; do
  case "$1" in
    --build) serve=0 ;;
    --port) port=${2:?--port needs a number}; shift ;;
    -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web: unknown option '$1' (--build, --port N)" >&2; exit 2 ;;
  esac
  shift
done

scripts/setup.sh
scripts/web-deps.sh
# The packages from npm the page bundles, exactly as the lock file names them.
npm_dir=build/web-npm
if ! cmp -s platform/host/web/package-lock.json "$npm_dir/installed.json"; then
  rm -rf "$npm_dir"
  mkdir -p "$npm_dir"
  cp platform/host/web/package.json platform/host/web/package-lock.json "$npm_dir/"
  (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund >/dev/null)
  cp platform/host/web/package-lock.json "$npm_dir/installed.json"
fi
# The font converter and the data files come from the native build.
scripts/build.sh release zf_fontconv sondrel4_module zf_quimbel2 draw-icon >/dev/null

# Debian's emscripten needs Debian's Node modules, whichever node is first
# on the PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
out=$PWD/build/web
if [ ! -f build/web-cmake/CMakeCache.txt ]; then
  emcmake cmake -S . -B build/web-cmake -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZF_WEB_OUT="$out" -DZF_NATIVE_BUILD="$PWD/build/release" >/dev/null
fi
cmake --build build/web-cmake -j "$(nproc)"
echo "web: the page is in build/web/" >&2
[ "$serve" = 1 ] || exit 0

exec python3 scripts/serve.py "$out" --port "$port"
