#!/usr/bin/env bash
# The DOS build's own speed: one update, the largest image (128 units of 512 bytes) onto the
# SST card with typical timing, the backup declined, then confirmed and verified (-v), run
# by the Linux build on the simulated PC and by TWSIM.EXE in DOSBox at fixed cycles. Each
# phase is given as DOSBox's time over the simulator's virtual time for it:
#   load     from the chip's ID exit to the first question (the backup)
#   confirm  from the confirmation question to the first page's write start (the copy of
#            the previous BIOS and the screen's, the take-over of the screen)
#   write    from the first page's write start to the far call of the video BIOS restart
#   restart  that far call until the initialisation has returned
#   verify   from then to the last question (the key that ends the run)
#   whole    from the ID exit to the last question
# The virtual times come from the simulator's trace (TARNWICK_SIM_TRACE) and the key waits
# of its screens log (TARNWICK_SIM_SCREENS); DOSBox's from TWSIM's trace with its lines
# stamped by the program's own microsecond clock (TARNWICK_SIM_TRACE_TIMES=on), so they
# are DOSBox's emulated time, not the host's. DOSBox's fixed cycles are instructions per
# millisecond of emulated time (its normal core counts one a instruction, and DOS's own
# services, native code in DOSBox, next to none), so the load's emulated instructions per
# byte are estimated as cycles x load milliseconds / the image's bytes.
#   bench/dos_speed.sh [--values] [BUILD_DIR]   (default build/release, configured with
#                                               -DTARNWICK_DOS=ON)
# With --values the measurements come as NAME=NUMBER lines (times in microseconds), for
# bench/figures.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
values=
if [ "${1:-}" = --values ]; then values=1; shift; fi
build=$(cd "${1:-$root/build/release}" && pwd)
dos_dir=$build/dos
mkrom=$build/tools/mkrom/mkrom
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cycles=20000
image_units=128
image_bytes=$(( image_units * 512 ))
# The keys: n (no backup), y (update), x (the end); as BIOS key words for RUNREC.
linux_keys=nyx
dos_keys=316E,1579,2D78
phases=(load confirm write restart verify whole)

for exe in "$build/tarnwick" "$mkrom" "$dos_dir/TWSIM.EXE"; do
  [ -x "$exe" ] || [ -f "$exe" ] || { echo "dos_speed: no $exe: build $build with -DTARNWICK_DOS=ON" >&2; exit 2; }
done

# stamps FILE: the moments of a run, as NAME=MICROSECONDS lines, from lines "SECONDS EVENT"
# (the key waits given as "key EVENT").
stamps() {
  awk '
    function us(s,    p) { p = index(s, "."); return substr(s, 1, p - 1) * 1000000 + substr(s, p + 1) }
    /flash id-mode exit/ && !id { id = 1; print "id_exit=" us($1) }
    /key / { ++keys; print "key" keys "=" us($1) }
    /flash write-start page 0($|,)/ && !page { page = 1; print "first_page=" us($1) }
    /far-call C000:0003/ && !call { call = 1; print "far_call=" us($1) }
    /video BIOS initialisation returned/ && !back { back = 1; print "returned=" us($1) }
  ' "$1"
}

# durations PREFIX STAMPS: each phase's microseconds, as PREFIX_PHASE=US lines.
durations() {
  local prefix=$1 id_exit= key1= key2= key3= first_page= far_call= returned=
  local line
  while IFS= read -r line; do local "${line%%=*}=${line#*=}"; done <<< "$2"
  for stamp in id_exit key1 key2 key3 first_page far_call returned; do
    [ -n "${!stamp}" ] || { echo "dos_speed: the $prefix run has no $stamp moment" >&2; exit 1; }
  done
  echo "${prefix}_LOAD_US=$(( key1 - id_exit ))"
  echo "${prefix}_CONFIRM_US=$(( first_page - key2 ))"
  echo "${prefix}_WRITE_US=$(( far_call - first_page ))"
  echo "${prefix}_RESTART_US=$(( returned - far_call ))"
  echo "${prefix}_VERIFY_US=$(( key3 - returned ))"
  echo "${prefix}_WHOLE_US=$(( key3 - id_exit ))"
}

# The simulator: its trace has the card's moments, its screens log the key waits.
mkdir -p "$work/linux"
"$mkrom" --chip -o "$work/linux/card.bin"
"$mkrom" --size "$image_units" --fill 0x90 --banner "TWSIM new image" -o "$work/linux/NEW.ROM"
status=0
(cd "$work/linux" && TARNWICK_SIM_CARD="$work/linux/card.bin" TARNWICK_SIM_CHIP=sst29ee010 \
  TARNWICK_SIM_TIMING=typical TARNWICK_SIM_KEYS=$linux_keys TARNWICK_SIM_TRACE="$work/linux/trace.txt" \
  TARNWICK_SIM_SCREENS="$work/linux/screens.txt" "$build/tarnwick" -v NEW.ROM > "$work/linux/out.txt" 2>&1) || status=$?
if [ "$status" != 0 ]; then
  echo "dos_speed: the simulator's update ended with $status:" >&2
  cat "$work/linux/out.txt" >&2
  exit 1
fi
linux_stamps=$( { cat "$work/linux/trace.txt"
  sed -nE 's/^--- screen [0-9]+: key wait, ([0-9]+\.[0-9]+) s.*/\1 key wait/p' "$work/linux/screens.txt"; } |
  sort -s -n -k1,1)
linux=$(durations SIM "$(stamps <(echo "$linux_stamps"))")

# DOSBox: the DOS tests' launcher, its NEW.ROM made the largest image (mkrom takes the last
# --size it is given).
cat > "$work/mkrom" <<MKROM
#!/bin/sh
case "\$*" in
  *NEW.ROM) exec "$mkrom" "\$@" --size $image_units ;;
  *) exec "$mkrom" "\$@" ;;
esac
MKROM
chmod +x "$work/mkrom"
cat > "$work/speed.bat" <<BAT
@echo off
SET TARNWICK_SIM_CHIP=sst29ee010
SET TARNWICK_SIM_TIMING=typical
COPY CHIP.BIN S.BIN > NUL
SET TARNWICK_SIM_CARD=S.BIN
SET TARNWICK_SIM_TRACE=S.TRC
SET TARNWICK_SIM_TRACE_TIMES=on
RUNREC S.REC $dos_keys TWSIM.EXE -v NEW.ROM > S.OUT
echo done > DONE.TXT
BAT
"$root/tests/dos/run_dosbox.sh" "$dos_dir" "$work/run" "$root" "$work/mkrom" "$work/speed.bat" 300 normal "$cycles" >&2
record=$work/run/c/S.REC
if ! head -n 1 "$record" | tr -d '\r' | grep -qx 'exit=0 termination=0'; then
  echo "dos_speed: TWSIM.EXE's update did not end with exit 0: $(head -n 1 "$record")" >&2
  exit 1
fi
[ "$(stat -c %s "$work/run/c/NEW.ROM")" = "$image_bytes" ] || { echo "dos_speed: DOSBox's NEW.ROM is not $image_bytes bytes" >&2; exit 1; }
dos=$(durations DOS "$(stamps <(tr -d '\r' < "$work/run/c/S.TRC"))")

declare -A us
while IFS= read -r line; do us[${line%%=*}]=${line#*=}; done <<< "$linux"$'\n'"$dos"
per_byte=$(( cycles * us[DOS_LOAD_US] / 1000 / image_bytes ))
if [ -n "$values" ]; then
  printf '%s\n' "$linux" "$dos"
  echo "SPEED_IMAGE_BYTES=$image_bytes"
  echo "SPEED_CYCLES=$cycles"
  echo "SPEED_LOAD_INSTRUCTIONS_PER_BYTE=$per_byte"
  exit 0
fi
ratio() { awk -v d="$1" -v s="$2" 'BEGIN { printf "%.2f", d / s }'; }
seconds() { awk -v u="$1" 'BEGIN { printf "%.3f", u / 1e6 }'; }
echo "The update of a $image_bytes-byte image: DOSBox at $cycles cycles against the simulator's virtual time"
printf '%-8s %12s %12s %7s\n' phase "DOSBox s" "virtual s" ratio
for phase in "${phases[@]}"; do
  name=${phase^^}_US
  printf '%-8s %12s %12s %7s\n' "$phase" "$(seconds "${us[DOS_$name]}")" "$(seconds "${us[SIM_$name]}")" \
    "$(ratio "${us[DOS_$name]}" "${us[SIM_$name]}")"
done
echo "load: about $per_byte emulated instructions per loaded byte ($cycles cycles x load ms / $image_bytes bytes)"
