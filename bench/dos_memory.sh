#!/usr/bin/env bash
# The conventional memory the DOS build needs for a whole update, measured in DOSBox: the
# least free memory (to 1 KB, found by bisection over DOSBox launches, RUNREC holding the
# rest: RUNREC_FREE) in which TWSIM.EXE writes the 40 KB test image with a backup and the
# verification and ends with exit 0. Everything a write needs is taken before its first
# page, the copy of the previous BIOS for the way back included (without room for it the
# run ends "Memory not enough !"), so that one figure is the update's need. TARNWICK.EXE
# needs that less what TWSIM has on top: the emulated chip's DOS block (131,072 bytes and
# its 16-byte control block) and its larger load image (the two programs' .size files).
# The copy for the way back is as long as the image, so the largest image the write loads
# (128 units of 512 bytes, the whole ROM window) needs that much more than the test image.
#   bench/dos_memory.sh [--values] [BUILD_DIR]   (default build/release, configured with
#                                                -DTARNWICK_DOS=ON)
# With --values the figures come as NAME=BYTES lines, for bench/figures.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
values=
if [ "${1:-}" = --values ]; then values=1; shift; fi
build=$(cd "${1:-$root/build/release}" && pwd)
dos_dir=$build/dos
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The write's keys (y to the backup and to the update, x at the end), and the record's
# first line and pages (the screens before and after, and one at each key asked for) when
# it went as it must.
keys=1579,1579,2D78 status='exit=0 termination=0' pages=5

runs_in() {  # runs_in BYTES: the update goes as it must with BYTES free
  cat > "$work/memory.bat" <<BAT
@echo off
SET TARNWICK_SIM_CHIP=sst29ee010
COPY CHIP.BIN M.BIN > NUL
SET TARNWICK_SIM_CARD=M.BIN
SET RUNREC_FREE=$1
RUNREC M.REC $keys TWSIM.EXE -v NEW.ROM > M.OUT
echo done > DONE.TXT
BAT
  "$root/tests/dos/run_dosbox.sh" "$dos_dir" "$work/run" "$root" "$build/tools/mkrom/mkrom" \
    "$work/memory.bat" 120 normal 20000 > /dev/null
  local record=$work/run/c/M.REC
  head -n 1 "$record" | tr -d '\r' | grep -qx "$status" || return 1
  local line_bytes
  line_bytes=$(head -n 1 "$record" | wc -c)
  (( ($(stat -c %s "$record") - line_bytes) == pages * 4000 ))
}

least() {  # the least free memory, to 1 KB, in which the update goes as it must
  local low=65536 high=524288  # fails, succeeds
  runs_in "$high" || { echo "dos_memory: the update fails even with $high bytes free" >&2; exit 1; }
  while (( high - low > 1024 )); do
    local mid=$(( (low + high) / 2 ))
    if runs_in "$mid"; then high=$mid; else low=$mid; fi
  done
  echo "$high $low"
}

card_block=$(( 131072 + 16 ))
largest_image=$(( 128 * 512 ))
# What DOS gives each program when it can: its prefix, code and a whole 64 KB data segment.
image_bytes() { sed -E 's/.* to ([0-9]+) bytes.*/\1/' "$dos_dir/$1.size"; }
extra=$(( card_block + $(image_bytes TWSIM) - $(image_bytes TARNWICK) ))
result=$(least)
read -r needs fails <<< "$result"
test_image=$(stat -c %s "$work/run/c/NEW.ROM")
largest=$(( needs - extra + largest_image - test_image ))
if [ -n "$values" ]; then
  cat <<VALUES
TWSIM_NEEDS=$needs
TWSIM_FAILS=$fails
TWSIM_CARD_BLOCK=$card_block
TWSIM_EXTRA=$extra
TARNWICK_NEEDS=$(( needs - extra ))
TEST_IMAGE_BYTES=$test_image
LARGEST_IMAGE_BYTES=$largest_image
TARNWICK_LARGEST_NEEDS=$largest
VALUES
  exit 0
fi
echo "TWSIM.EXE update with backup, the copy for the way back and verification: needs $needs bytes free (fails with $fails)"
echo "TARNWICK.EXE: needs about $(( needs - extra )) bytes free ($extra bytes less: the card block and TWSIM's larger image)"
echo "TARNWICK.EXE for the largest image ($largest_image bytes, the test image $test_image): needs about $largest bytes free"
