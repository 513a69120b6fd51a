#!/usr/bin/env bash
# Checks a built Debian package as a user would meet it: lintian finds no
# errors; unpacked anywhere, its capture tool started from an unrelated
# directory finds the packaged data and plays the song, and names where it
# looked when a file is gone; the desktop entry validates; the manual pages
# render without warnings; the icons have their sizes.
# Usage: tests/package/check.sh build/zanfir_VERSION_ARCH.deb
set -euo pipefail
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "package: $*" >&2; failed=1; }

lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 ||
  fail "lintian found errors: $(grep '^E:' "$work/lintian.txt" || cat "$work/lintian.txt")"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libopenmpt libpixman libpng; do
  [[ $depends == *$lib* ]] || fail "Depends lacks $lib: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
capture() {
  env -u ZANFIR_DATA "$root/usr/bin/zanfir-capture" --seconds 5 --trace t.jsonl 2>err.txt ||
    fail "zanfir-capture failed: $(cat err.txt)"
}
capture
grep -q 'warning' err.txt && fail "zanfir-capture warned: $(cat err.txt)"
grep -Eq '"call": "FMUSIC_LoadSong", .*"ret": [1-9]' t.jsonl ||
  fail "the song did not load: $(grep FMUSIC_LoadSong t.jsonl || echo 'no FMUSIC_LoadSong')"
# Without one of its files the program still runs, and says where it looked.
rm "$root/usr/share/zanfir/quimbel2.bmp"
capture
grep -q "warning: no folder holds every data file; looked in $work/elsewhere, $root/usr/share/zanfir" \
  err.txt || fail "no warning naming where the files were looked for: $(cat err.txt)"
grep -q "warning: quimbel2.bmp is not in $root/usr/share/zanfir;" err.txt ||
  fail "no warning that quimbel2.bmp is missing: $(cat err.txt)"
grep -Eq '"call": "FMUSIC_LoadSong", .*"ret": [1-9]' t.jsonl ||
  fail "the song did not load from the folder that holds it"

desktop-file-validate "$root/usr/share/applications/zanfir.desktop" ||
  fail "the desktop entry does not validate"

for page in "$root"/usr/share/man/man1/zanfir-capture.1.gz "$root"/usr/share/man/man6/zanfir.6.gz \
  "$root"/usr/share/man/man6/zanfir-showcase.6.gz; do
  [ -f "$page" ] || { fail "missing manual page $page"; continue; }
  said=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$said" ] || fail "$(basename "$page") renders with warnings: $said"
done

for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/zanfir.png
  file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
    fail "icon ${size}x${size}: $(file "$icon")"
done

[ $failed -eq 0 ] && echo "package: $(basename "$deb") passes" >&2
exit $failed
