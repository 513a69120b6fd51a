#!/usr/bin/env bash
# Builds the soak tool and runs the demo for hours of virtual time (default
# 10), reporting every 10 virtual minutes. Extra arguments go to zanfir-soak,
# e.g. scripts/soak.sh --hours 2 --screen 1920x1080.
# ZF_BUILD_DIR chooses the build directory (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZF_BUILD_DIR:-build/release}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j 2 --target zanfir-soak sondrel4_module zf_quimbel2 >/dev/null
exec "$build/zanfir-soak" --data "$build/data" --check "$@"
