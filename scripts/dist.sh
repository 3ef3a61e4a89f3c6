#!/usr/bin/env bash
# Builds the DOS programs and the manual and writes what a DOS user carries to the PC:
#   dist/tarnwick-VERSION.zip   TARNWICK.EXE, ROMTOOL.EXE, TARNWICK.TXT, and TWSIM.EXE with
#                               CARD.BIN, the emulated card it writes instead of C000, for
#                               rehearsing a run (a blind one too) in DOSBox
#   dist/tarnwick-VERSION.img   a 1.44 MB FAT12 floppy image with the same files, made with
#                               mtools (no loop mount, no root)
# VERSION is the version the program prints, as the build found it (build/release/VERSION).
# The files carry the time of the last commit (or SOURCE_DATE_EPOCH), in UTC, and the
# floppy a fixed serial number, so the same tree gives the same bytes. Each output is
# written beside its place and renamed over it: a failed run leaves the old one whole.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_DOS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarnwick-dos romtool-dos tarnwick-sim-dos demo_images manual >&2
version=$(cat "$build/VERSION")
files=("$build/dos/TARNWICK.EXE" "$build/dos/ROMTOOL.EXE" "$build/docs/TARNWICK.TXT" "$build/dos/TWSIM.EXE")

# mtools stamps the volume label with SOURCE_DATE_EPOCH when it is set.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
export TZ=UTC  # FAT and zip keep local times: the same for everyone

dist="$root/dist"
mkdir -p "$dist"
stage=$(mktemp -d "$dist/.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp "${files[@]}" "$stage/"
names=()
for f in "${files[@]}"; do names+=("$(basename "$f")"); done
cp "$build/demo/card.bin" "$stage/CARD.BIN"  # DOS names in capitals
names+=(CARD.BIN)
(cd "$stage" && touch -d "@$SOURCE_DATE_EPOCH" "${names[@]}")

zip="tarnwick-$version.zip"
img="tarnwick-$version.img"
# -X: no Unix extra fields, which DOS unzippers do not know; -D: no directory entries.
(cd "$stage" && zip -q -X -D "$zip" "${names[@]}")
# 1,474,560 bytes: 80 cylinders, 2 heads, 18 sectors of 512 bytes; FAT12.
mformat -i "$stage/$img" -C -f 1440 -v TARNWICK -N 19971224 ::
(cd "$stage" && mcopy -i "$img" -m "${names[@]}" ::)

mv "$stage/$zip" "$dist/$zip"
mv "$stage/$img" "$dist/$img"
for f in "$dist/$zip" "$dist/$img"; do
  echo "dist: $(stat -c %s "$f") bytes  ${f#"$root"/}"
done
