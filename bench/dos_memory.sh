#!/usr/bin/env bash
# The conventional memory the DOS build needs for a whole update, measured in DOSBox: the
# least free memory (to 1 KB, found by bisection over DOSBox launches, RUNREC holding the
# rest: RUNREC_FREE) in which TWSIM.EXE writes the 40 KB test image with a backup and the
# verification and ends with exit 0; and the least in which it also has its copy of the
# previous BIOS, which a write needs only to offer it back after a failed page: a byte that
# never programs (weak:0x9000) stops the write, and the run must ask whether to write the
# previous BIOS back. TARNWICK.EXE needs that less what TWSIM has on top: the emulated
# chip's DOS block (131,072 bytes and its 16-byte control block) and its larger load image
# (the two programs' .size files). The copy for the way back is as long as the image, so
# the largest image the write loads (128 units of 512 bytes, the whole ROM window) needs
# that much more than the test image.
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

# The write's keys and fault, and the record's first line and pages (the screens before
# and after, and one at each key asked for) when it went as it must.
plain_keys=1579,1579,2D78 plain_fault= plain_status='exit=0 termination=0' plain_pages=5
way_back_keys=316E,1579,316E,2D78 way_back_fault=weak:0x9000 way_back_status='exit=5 termination=0' way_back_pages=6

runs_in() {  # runs_in KIND BYTES: the write of that kind goes as it must with BYTES free
  local keys=${1}_keys fault=${1}_fault status=${1}_status pages=${1}_pages
  cat > "$work/memory.bat" <<BAT
@echo off
SET TARNWICK_SIM_CHIP=sst29ee010
SET TARNWICK_SIM_FAULT=${!fault}
COPY CHIP.BIN M.BIN > NUL
SET TARNWICK_SIM_CARD=M.BIN
SET RUNREC_FREE=$2
RUNREC M.REC ${!keys} TWSIM.EXE -v NEW.ROM > M.OUT
echo done > DONE.TXT
BAT
  "$root/tests/dos/run_dosbox.sh" "$dos_dir" "$work/run" "$root" "$build/tools/mkrom/mkrom" \
    "$work/memory.bat" 120 normal 20000 > /dev/null
  local record=$work/run/c/M.REC
  head -n 1 "$record" | tr -d '\r' | grep -qx "${!status}" || return 1
  local line_bytes
  line_bytes=$(head -n 1 "$record" | wc -c)
  (( ($(stat -c %s "$record") - line_bytes) == ${!pages} * 4000 ))
}

least() {  # least KIND: the least free memory, to 1 KB, in which the write of that kind goes as it must
  local low=65536 high=524288  # fails, succeeds
  runs_in "$1" "$high" || { echo "dos_memory: the $1 write fails even with $high bytes free" >&2; exit 1; }
  while (( high - low > 1024 )); do
    local mid=$(( (low + high) / 2 ))
    if runs_in "$1" "$mid"; then high=$mid; else low=$mid; fi
  done
  echo "$high $low"
}

card_block=$(( 131072 + 16 ))
largest_image=$(( 128 * 512 ))
# What DOS gives each program when it can: its prefix, code and a whole 64 KB data segment.
image_bytes() { sed -E 's/.* to ([0-9]+) bytes.*/\1/' "$dos_dir/$1.size"; }
extra=$(( card_block + $(image_bytes TWSIM) - $(image_bytes TARNWICK) ))
plain_result=$(least plain)
way_back_result=$(least way_back)
read -r plain plain_low <<< "$plain_result"
read -r way_back way_back_low <<< "$way_back_result"
test_image=$(stat -c %s "$work/run/c/NEW.ROM")
largest=$(( way_back - extra + largest_image - test_image ))
if [ -n "$values" ]; then
  cat <<VALUES
TWSIM_NEEDS=$plain
TWSIM_FAILS=$plain_low
TWSIM_WAY_BACK_NEEDS=$way_back
TWSIM_WAY_BACK_FAILS=$way_back_low
TWSIM_CARD_BLOCK=$card_block
TWSIM_EXTRA=$extra
TARNWICK_NEEDS=$(( plain - extra ))
TARNWICK_WAY_BACK_NEEDS=$(( way_back - extra ))
TEST_IMAGE_BYTES=$test_image
LARGEST_IMAGE_BYTES=$largest_image
TARNWICK_LARGEST_NEEDS=$largest
VALUES
  exit 0
fi
echo "TWSIM.EXE write with backup and verification: needs $plain bytes free (fails with $plain_low)"
echo "TWSIM.EXE the same with the previous BIOS copied for the way back: needs $way_back bytes free (fails with $way_back_low)"
echo "TARNWICK.EXE: needs about $(( plain - extra )) bytes free, $(( way_back - extra )) with the way back ($extra bytes less: the card block and TWSIM's larger image)"
echo "TARNWICK.EXE with the way back for the largest image ($largest_image bytes, the test image $test_image): needs about $largest bytes free"
