#!/bin/sh
# Builds the picture fuzz target with clang and runs it for a bounded time.
# Usage: fuzz/run.sh [seconds]   (default 60)
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" fuzz
build=$root/build/picture-fuzz
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja \
  -DZF_SANITIZE=address -DZF_FUZZ=ON -DZF_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" -j2 --target picture_fuzz make-picture-seeds
work=$build/fuzz
mkdir -p "$work/seeds" "$work/corpus" "$work/artifacts"
"$work/make-picture-seeds" "$work/seeds"
cd "$work"
exec ./picture_fuzz -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2560 -timeout=20 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$work/seeds"
