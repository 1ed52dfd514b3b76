#!/usr/bin/env bash
# Builds the .deb and mole.exe twice from the committed sources, in two folders whose paths
# differ in name and length, minutes apart, under different umasks, time zones and locales, and
# fails unless the two builds are the same bytes and name neither folder.
#   tests/package/reproducible.sh [DIST]   also compares them with DIST's (from make dist)
set -euo pipefail
cd "$(dirname "$0")/../.."
dist=${1:+$(realpath "$1")}
work=$(mktemp -d /tmp/mole-reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT

# build FOLDER UMASK TZ LC_ALL: the sources of HEAD, as make dist's tarball has them.
build() {
  mkdir -p "$1"
  git archive HEAD | tar -x -C "$1"
  (umask "$2"; cd "$1" && env -u SOURCE_DATE_EPOCH TZ="$3" LC_ALL="$4" \
     make package windows >"$1.log" 2>&1) || { tail -30 "$1.log"; exit 1; }
}
a=$work/a
b=$work/second-build/with/a/longer/path
build "$a" 022 UTC C.UTF-8
sleep 2
build "$b" 002 Asia/Tokyo C

failed=0
compare() {  # compare LABEL FILE_A FILE_B
  if cmp "$2" "$3"; then
    echo "same bytes: $1 ($(sha256sum <"$2" | cut -c1-16))"
  else
    failed=1
    echo "DIFFERENT: $1"
    if command -v diffoscope >/dev/null; then diffoscope "$2" "$3" | head -60 || true; fi
  fi
}
deb_a=$(echo "$a"/build-package/mole_*.deb)
deb_b=$(echo "$b"/build-package/mole_*.deb)
compare "$(basename "$deb_a")" "$deb_a" "$deb_b"
compare mole.exe "$a/build-windows/mole.exe" "$b/build-windows/mole.exe"
if [ -n "$dist" ]; then
  compare "dist/$(basename "$deb_a") and a clean build" "$dist/$(basename "$deb_a")" "$deb_a"
  compare "dist/mole.exe and a clean build" "$dist/mole.exe" "$a/build-windows/mole.exe"
fi

# No output may name the folder it was built in: the .deb's files and control data, mole.exe.
for root in "$a" "$b"; do
  unpacked=$root/unpacked
  dpkg-deb -R "$root"/build-package/mole_*.deb "$unpacked"
  find "$unpacked" -name '*.gz' -exec gunzip {} +
  if grep -rlaF "$root" "$unpacked" "$root/build-windows/mole.exe"; then
    failed=1
    echo "DIFFERENT: the files above name the build folder $root"
  fi
done
[ "$failed" -eq 0 ] && echo "two builds in two folders are bit-identical, and name neither folder"
exit "$failed"
