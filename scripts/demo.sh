#!/usr/bin/env bash
# Installs what is missing, builds, and runs the live demo from the folder
# that holds its module and picture. Extra arguments go to the demo's host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
cd build/release/data
exec ../zanfir "$@"
