#!/usr/bin/env bash
# Configures and builds one flavour into build/<flavour>: release (default),
# asan (AddressSanitizer + UndefinedBehaviorSanitizer) or tsan. Further
# arguments name the targets to build (default: all). ZF_WERROR=ON or OFF in
# the environment turns warnings into errors or back (the build directory
# keeps the last choice; a fresh one starts with OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
shift || true
case "$flavour" in
  release) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=Debug -DZF_SANITIZE=address -DZF_BUILD_BENCH=OFF) ;;
  tsan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZF_SANITIZE=thread -DZF_BUILD_BENCH=OFF) ;;
  *) echo "build: unknown flavour '$flavour' (release, asan or tsan)" >&2; exit 2 ;;
esac
if [ -n "${ZF_WERROR:-}" ]; then args+=("-DZF_WERROR=$ZF_WERROR"); fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake -S . -B "build/$flavour" -G Ninja "${args[@]}" >/dev/null
cmake --build "build/$flavour" -j "$(nproc)" "${targets[@]}"
