#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the tracked C++ files,
# then builds with warnings as errors and runs every test: the release build
# and an AddressSanitizer + UndefinedBehaviorSanitizer build run them all; a
# ThreadSanitizer build runs those that cross threads (label threads). The
# release build is also packed and its package checked. The browser build is
# made first: the release tests open it in chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
status=0
echo "== format" >&2
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror || status=1
echo "== browser build" >&2
scripts/web.sh --build || status=1
export ZF_WERROR=ON
for flavour in release asan tsan; do
  echo "== $flavour build" >&2
  if [ "$flavour" = tsan ]; then
    scripts/build.sh tsan zf_threads_tests
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threads || status=1
  else
    scripts/build.sh "$flavour"
    ctest --test-dir "build/$flavour" --output-on-failure -j "$jobs" || status=1
  fi
  if [ "$flavour" = release ]; then
    echo "== package" >&2
    scripts/package.sh >/dev/null && tests/package/check.sh build/zanfir_*.deb || status=1
  fi
done
exit $status
