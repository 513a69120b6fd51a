#!/usr/bin/env bash
# Installs what is missing, builds the release flavour and packs it as a
# Debian package: build/zanfir_VERSION_ARCH.deb. Install it with
# `apt install ./build/zanfir_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
rm -rf build/release/packages
(cd build/release && cpack -G DEB -B "$PWD/packages" >/dev/null)
debs=(build/release/packages/zanfir_*.deb)
[ -f "${debs[0]}" ] || { echo "package: cpack wrote no package" >&2; exit 1; }
rm -f build/zanfir_*.deb
mv "${debs[@]}" build/
ls build/zanfir_*.deb
