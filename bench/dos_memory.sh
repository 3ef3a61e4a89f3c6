#!/usr/bin/env bash
# The conventional memory the DOS build needs for a whole update, measured in DOSBox: the
# least free memory (to 1 KB, found by bisection over DOSBox launches, RUNREC holding the
# rest: RUNREC_FREE) in which TWSIM.EXE writes the 40 KB test image with a backup and the
# verification and ends with exit 0. TARNWICK.EXE needs that less what TWSIM has on top:
# the emulated chip's DOS block (131,072 bytes and its 16-byte control block) and its
# larger load image (the two programs' .size files).
#   bench/dos_memory.sh [BUILD_DIR]   (default build/release, configured with -DTARNWICK_DOS=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
dos_dir=$build/dos
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs_in() {  # runs_in BYTES: the write succeeds with BYTES free
  cat > "$work/memory.bat" <<BAT
@echo off
SET TARNWICK_SIM_CHIP=sst29ee010
COPY CHIP.BIN M.BIN > NUL
SET TARNWICK_SIM_CARD=M.BIN
SET RUNREC_FREE=$1
RUNREC M.REC 1579,1579,2D78 TWSIM.EXE -v NEW.ROM > M.OUT
echo done > DONE.TXT
BAT
  "$root/tests/dos/run_dosbox.sh" "$dos_dir" "$work/run" "$root" "$build/tools/mkrom/mkrom" \
    "$work/memory.bat" 120 normal 20000 > /dev/null
  head -n 1 "$work/run/c/M.REC" | tr -d '\r' | grep -qx 'exit=0 termination=0'
}

low=65536 high=524288  # fails, succeeds
runs_in "$high" || { echo "dos_memory: the write fails even with $high bytes free" >&2; exit 1; }
while (( high - low > 1024 )); do
  mid=$(( (low + high) / 2 ))
  if runs_in "$mid"; then high=$mid; else low=$mid; fi
done

card_block=$(( 131072 + 16 ))
# What DOS gives each program when it can: its prefix, code and a whole 64 KB data segment.
image_bytes() { sed -E 's/.* to ([0-9]+) bytes.*/\1/' "$dos_dir/$1.size"; }
extra=$(( card_block + $(image_bytes TWSIM) - $(image_bytes TARNWICK) ))
echo "TWSIM.EXE write with backup and verification: needs $high bytes free (fails with $low)"
echo "TARNWICK.EXE: needs about $(( high - extra )) bytes free ($extra bytes less: the card block and TWSIM's larger image)"
