#!/usr/bin/env bash
# Configures and builds one flavour into build/<flavour>: release (default),
# asan (AddressSanitizer + UndefinedBehaviorSanitizer) or tsan. Further
# arguments name the targets to build (default: all).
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
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake -S . -B "build/$flavour" -G Ninja "${args[@]}" >/dev/null
cmake --build "build/$flavour" -j "$(nproc)" "${targets[@]}"
