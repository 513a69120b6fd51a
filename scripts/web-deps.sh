#!/usr/bin/env bash
# Fetches the Debian source packages the browser build compiles (libopenmpt,
# pixman, libpng, zlib) into build/web-deps/, through an apt configuration of
# its own there: the machine's apt sources and lists stay untouched. Each
# package is fetched and unpacked once; a later run does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD/build/web-deps
packages=(libopenmpt pixman libpng1.6 zlib)

# The same mirror and release as the machine's own Debian sources.
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$f")
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^https?:.*\/debian\/?$/) { print $i; exit } }' /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}
. /etc/os-release
suite=${VERSION_CODENAME:-bookworm}

unpacked() { compgen -G "$root/src/$1-[0-9]*/" >/dev/null; }

need=()
for p in "${packages[@]}"; do
  unpacked "$p" || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0

mkdir -p "$root/apt/lists/partial" "$root/apt/cache/archives/partial" "$root/src"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
  >"$root/apt/sources.list"
apt_opts=(
  -o "Dir::Etc::sourcelist=$root/apt/sources.list"
  -o Dir::Etc::sourceparts=/nonexistent
  -o "Dir::State::Lists=$root/apt/lists"
  -o "Dir::Cache=$root/apt/cache"
  -o Dir::State::status=/dev/null
  -o APT::Sandbox::User=root
  -o Debug::NoLocking=1
)
# Read afresh whenever something is fetched: an old index names files the
# mirror may no longer have.
echo "web-deps: reading the source index from $mirror ($suite)" >&2
apt-get "${apt_opts[@]}" update -qq

for p in "${need[@]}"; do
  echo "web-deps: fetching the source of $p" >&2
  # Some source packages name a Debian diff the mirror no longer has; the
  # upstream tarball is all the build needs, so the exit status is judged by
  # what arrived, after apt has checked each file's hash.
  (cd "$root/src" && apt-get "${apt_opts[@]}" source --download-only -qq "$p") || true
  orig=$(compgen -G "$root/src/${p}_*.orig.tar.*" | head -n 1 || true)
  if [ -z "$orig" ]; then
    echo "web-deps: could not fetch the source of $p from $mirror" >&2
    exit 1
  fi
  version=$(basename "$orig" | sed -E "s/^${p}_([^-]*)\.orig\.tar\..*/\1/; s/^[0-9]+://; s/\.dfsg.*//")
  dir="$root/src/$p-$version"
  rm -rf "$dir" "$dir.tmp"
  dsc=$(compgen -G "$root/src/${p}_*.dsc" | head -n 1 || true)
  # With every file of the source package at hand, unpack it as Debian
  # builds it (Debian's patches applied); otherwise the upstream tarball.
  if [ -n "$dsc" ] && (cd "$root/src" && dpkg-source --no-check -x -q "$dsc" "$dir.tmp") 2>/dev/null; then
    :
  else
    rm -rf "$dir.tmp"
    mkdir -p "$dir.tmp"
    tar -xf "$orig" -C "$dir.tmp" --strip-components=1
  fi
  mv "$dir.tmp" "$dir"
done
