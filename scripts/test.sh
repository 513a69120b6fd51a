#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the release
# build, an AddressSanitizer + UndefinedBehaviorSanitizer build, and a
# ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
status=0
for flavour in release asan tsan; do
  echo "== $flavour build" >&2
  scripts/build.sh "$flavour"
  label=()
  # ThreadSanitizer runs the tests that cross threads; the others gain nothing from it.
  [ "$flavour" = tsan ] && label=(-L threads)
  ctest --test-dir "build/$flavour" --output-on-failure -j "$jobs" "${label[@]}" || status=1
done
exit $status
