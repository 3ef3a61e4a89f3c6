#!/usr/bin/env bash
# The figures of the DOS build that change with the code: each program's size and the
# memory DOS loads it in (the .size file mzlink writes beside it), the free conventional
# memory a whole update needs (bench/dos_memory.sh, by bisection over DOSBox launches:
# minutes), and an update's speed in DOSBox against the simulator's virtual time
# (bench/dos_speed.sh). Writes them, with what was measured and when, to docs/figures.md
# for readers, and the sizes and memory to docs/figures.env (NAME=BYTES lines) for the DOS
# manual, which the build fills in from it (docs/dos_text.sh), and for --check. Builds
# nothing: it measures a release build configured with -DTARNWICK_DOS=ON and built from
# the tree as it is.
#   bench/figures.sh [BUILD_DIR]           (default build/release) measure and write both
#   bench/figures.sh --check [BUILD_DIR]   compare the sizes docs/figures.env records with
#                                          the build's; exit 1 naming each that differs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=
if [ "${1:-}" = --check ]; then check=1; shift; fi
build=$(cd "${1:-$root/build/release}" && pwd)
dos_dir=$build/dos
page=$root/docs/figures.md
values_file=$root/docs/figures.env
programs=(TARNWICK ROMTOOL TWSIM)
# DOS puts a program segment prefix before every program it loads.
PSP_BYTES=256

for program in "${programs[@]}"; do
  if [ ! -f "$dos_dir/$program.size" ]; then
    echo "figures: no $dos_dir/$program.size: configure $build with -DTARNWICK_DOS=ON and build it" >&2
    exit 2
  fi
done

# sizes PROGRAM: its NAME=BYTES lines from its .size file ("code C bytes, ..., file F bytes,
# memory LEAST to MOST bytes"). DOS allocates whole 16-byte paragraphs, after the prefix.
sizes() {
  local line
  line=$(cat "$dos_dir/$1.size")
  local pattern='^code ([0-9]+) bytes, .*, file ([0-9]+) bytes, memory ([0-9]+) to ([0-9]+) bytes$'
  if [[ ! $line =~ $pattern ]]; then
    echo "figures: $dos_dir/$1.size is not as mzlink writes it: $line" >&2
    exit 2
  fi
  echo "${1}_FILE=${BASH_REMATCH[2]}"
  echo "${1}_CODE=${BASH_REMATCH[1]}"
  echo "${1}_LOAD_LEAST=$(( PSP_BYTES + (BASH_REMATCH[3] + 15) / 16 * 16 ))"
  echo "${1}_LOAD_MOST=$(( PSP_BYTES + (BASH_REMATCH[4] + 15) / 16 * 16 ))"
}

declare -A figure
# take ARRAY: reads NAME=BYTES lines into that associative array, refusing anything else.
take() {
  local -n into=$1
  local line
  while IFS= read -r line; do
    case "$line" in
      '#'* | '') continue ;;
    esac
    if [[ ! $line =~ ^([A-Z_]+)=([0-9]+)$ ]]; then
      echo "figures: not a NAME=BYTES line: $line" >&2
      exit 2
    fi
    into[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  done
}

grouped() {  # grouped BYTES: 168104 as 168,104
  local n=$1 out=
  while (( n >= 1000 )); do
    out=$(printf ',%03d' $(( n % 1000 )))$out
    n=$(( n / 1000 ))
  done
  echo "$n$out"
}
describe() {  # describe NAME: the figure's name as the page says it
  local program=${1%%_*} what=${1#*_}
  case "$what" in
    FILE) echo "$program.EXE file size" ;;
    CODE) echo "$program.EXE code size" ;;
    LOAD_LEAST) echo "$program.EXE least load size" ;;
    LOAD_MOST) echo "$program.EXE most load size" ;;
  esac
}

if [ -n "$check" ]; then
  [ -f "$values_file" ] || { echo "figures: no $values_file: run bench/figures.sh" >&2; exit 1; }
  declare -A recorded
  take recorded < "$values_file"
  for program in "${programs[@]}"; do
    lines=$(sizes "$program")
    take figure <<< "$lines"
  done
  stale=0
  for name in $(printf '%s\n' "${!figure[@]}" | sort); do
    was=${recorded[$name]:-}
    if [ "$was" != "${figure[$name]}" ]; then
      page_has=none
      [ -n "$was" ] && page_has="$(grouped "$was") bytes"
      echo "docs/figures.md: $(describe "$name"): the page has $page_has, this build" \
        "$(grouped "${figure[$name]}") bytes ($dos_dir/${name%%_*}.size): run bench/figures.sh" >&2
      stale=1
    fi
  done
  [ "$stale" = 0 ] && echo "figures: docs/figures.md has this build's sizes"
  exit "$stale"
fi

# The figures must be the tree's. For each program run: the objects it was linked from (its
# .map file) and the sources and headers each was compiled from (the object's .d file); one
# newer than the program means the build would make it again.
for program in TARNWICK TWSIM ROMTOOL RUNREC KEYS DOSCHECK; do
  exe=$dos_dir/$program.EXE
  [ -f "$exe" ] && [ -f "$dos_dir/$program.map" ] || { echo "figures: no $exe: build $build" >&2; exit 2; }
  while read -r object; do
    inputs=()
    [ -f "$object.d" ] && read -ra inputs -d '' < <(sed -e '1s/^[^:]*://' -e 's/\\$//' "$object.d") || true
    for input in "$object" "${inputs[@]}" "$root/dosrt/dos.ld"; do
      if [ "$input" -nt "$exe" ]; then
        echo "figures: $input is newer than $exe: cmake --build $build first" >&2
        exit 2
      fi
    done
  done < <(sed -n 's/^LOAD //p' "$dos_dir/$program.map")
done

stamp=$(git -C "$root" describe --always --dirty)
date=$(date -u +%Y-%m-%d)
compiler=$(g++ --version | head -n 1)
emulator=$(dosbox --version 2>&1 | grep -m 1 -o 'version [^,]*' || true)
for program in "${programs[@]}"; do
  lines=$(sizes "$program")
  take figure <<< "$lines"
done
echo "figures: measuring the memory an update needs in DOSBox (bench/dos_memory.sh, minutes)" >&2
memory=$("$root/bench/dos_memory.sh" --values "$build")
take figure <<< "$memory"
echo "figures: timing an update in DOSBox against virtual time (bench/dos_speed.sh)" >&2
speed=$("$root/bench/dos_speed.sh" --values "$build")
declare -A timing
take timing <<< "$speed"

# The simulator's host cost of a whole update (bench/update_bench.cpp), when the build has
# the benchmarks.
host_cost=
if [ -x "$build/bench/benchmarks" ]; then
  echo "figures: the simulator's host cost of an update (bench/benchmarks)" >&2
  host_cost=$("$build/bench/benchmarks" --benchmark_filter='^BM_WriteActionSst(/|$)' --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i ~ /host_ms_per_simulated_s/) col = i; next }
             col { printf "%.1f", $col; exit }')
fi
host_cost_text="not measured (the build has no bench/benchmarks, or it gave no figure)"
[ -n "$host_cost" ] && host_cost_text="$host_cost host milliseconds per second of virtual time"
# The whole suite's wall time as scripts/test.sh last recorded it in this build, per number
# of cores it ran on.
suite_rows=
for file in "$build"/suite-seconds-*-cores; do
  [ -f "$file" ] || continue
  n=${file##*/suite-seconds-}
  suite_rows+="| ${n%-cores} | $(cat "$file") |"$'\n'
done
[ -n "$suite_rows" ] || suite_rows="| (no passed run recorded in this build) | |"$'\n'
suite_table=${suite_rows%$'\n'}

f() { grouped "${figure[$1]}"; }
# phase_row PHASE NAME: a row of the speed table, seconds to the millisecond and the ratio.
phase_row() {
  awk -v phase="$1" -v dos="${timing[DOS_$2_US]}" -v sim="${timing[SIM_$2_US]}" \
    'BEGIN { printf "| %s | %.3f | %.3f | %.2f |\n", phase, dos / 1e6, sim / 1e6, dos / sim }'
}

trap 'rm -f "$page.tmp" "$values_file.tmp"' EXIT
{
  echo "# written by bench/figures.sh, do not edit: the figures of docs/figures.md, in bytes,"
  echo "# measured at $stamp on $date; the build fills them into the DOS manual (docs/dos_text.sh)"
  for program in "${programs[@]}"; do sizes "$program"; done
  printf '%s\n' "$memory"
} > "$values_file.tmp"

cat > "$page.tmp" <<PAGE
<!-- written by bench/figures.sh, do not edit -->
# Figures of the DOS build

Written by \`bench/figures.sh\`, do not edit: these figures change with the code.

- measured at: \`$stamp\` (\`git describe --always --dirty\`), $date
- built with: $compiler
- run in: DOSBox ${emulator#version }

After a change to the DOS programs, build the DOS build and run \`bench/figures.sh\` again:
the test \`dos_figures\` (labels \`dos\` and \`figures\`) fails while the sizes here differ
from the build's. The same figures are in \`docs/figures.env\`, from which the build fills
\`TARNWICK.EXE\`'s into the DOS manual \`TARNWICK.TXT\`, rounded up (to 1,000 or 100 bytes,
and in KB).

## The programs

| program | file | code | DOS loads it in |
|---|--:|--:|--:|
| \`TARNWICK.EXE\` | $(f TARNWICK_FILE) | $(f TARNWICK_CODE) | $(f TARNWICK_LOAD_LEAST) to $(f TARNWICK_LOAD_MOST) |
| \`ROMTOOL.EXE\` | $(f ROMTOOL_FILE) | $(f ROMTOOL_CODE) | $(f ROMTOOL_LOAD_LEAST) to $(f ROMTOOL_LOAD_MOST) |
| \`TWSIM.EXE\` | $(f TWSIM_FILE) | $(f TWSIM_CODE) | $(f TWSIM_LOAD_LEAST) to $(f TWSIM_LOAD_MOST) |

In bytes, from the \`.size\` file \`mzlink\` writes beside each program in the DOS build
(\`build/release/dos\`) as it writes the EXE: the file's length, and its code segment's.
DOS loads a program in its 256-byte program segment prefix and the memory the MZ header
asks for (the \`.size\` file's "memory LEAST to MOST bytes", in whole 16-byte paragraphs):
at least the code, the data, the stack and the least near heap; at most a whole 64 KB data
segment, whose top is the near heap, which DOS gives when it can.

## Free conventional memory for an update

| update | \`TWSIM.EXE\` needs | \`TARNWICK.EXE\` needs about |
|---|--:|--:|
| the $(( figure[TEST_IMAGE_BYTES] / 1024 )) KB test image, with the backup, the copy of the previous BIOS for the way back and the verification | $(f TWSIM_NEEDS) | $(f TARNWICK_NEEDS) |
| the largest image ($(f LARGEST_IMAGE_BYTES) bytes), the same | | $(f TARNWICK_LARGEST_NEEDS) |

In bytes, measured by \`bench/dos_memory.sh\`:

- \`TWSIM.EXE\`: the least free conventional memory (\`RUNREC.EXE\` holds the rest), found to
  within 1,024 bytes by bisection over DOSBox launches, in which it writes the
  $(f TEST_IMAGE_BYTES)-byte test image with a backup and the verification and ends with
  exit 0 (it fails with $(f TWSIM_FAILS)). Everything the write needs is taken before its
  first page, the copy of the previous BIOS for the way back included: a run without room
  for it ends "Memory not enough !", so this one figure is the update's need.
- \`TARNWICK.EXE\`: that less what \`TWSIM.EXE\` has on top, $(f TWSIM_EXTRA) bytes: the
  emulated chip's DOS block ($(f TWSIM_CARD_BLOCK) bytes, its control block included) and
  its larger load image (the most each program is loaded in).
- The largest image: the copy for the way back is as long as the image, so it needs
  $(grouped $(( figure[LARGEST_IMAGE_BYTES] - figure[TEST_IMAGE_BYTES] ))) bytes more than the test image.

## Speed of an update in DOS

| phase | DOSBox s | virtual s | ratio |
|---|--:|--:|--:|
$(phase_row load LOAD)
$(phase_row "confirmation to the first page" CONFIRM)
$(phase_row write WRITE)
$(phase_row restart RESTART)
$(phase_row verification VERIFY)
$(phase_row "whole update" WHOLE)

Measured by \`bench/dos_speed.sh\`: one update of a $(grouped "${timing[SPEED_IMAGE_BYTES]}")-byte image (the
largest) onto the SST 29EE010 with typical timing, the backup declined, confirmed and
verified (\`-v\`), by \`TWSIM.EXE\` in DOSBox at a fixed $(grouped "${timing[SPEED_CYCLES]}") cycles (instructions per
millisecond of emulated time) and by the Linux build on the simulated PC. DOSBox's time is
the program's own microsecond clock inside DOS (TWSIM's trace stamped with it), not the
host's; the virtual time is the simulator's trace and key waits. The ratio is DOSBox's
time over the virtual time. The load runs from the chip's ID exit to the first question;
the confirmation to the first page covers the copy of the previous BIOS and the screen's
and, in \`TWSIM.EXE\`, the emulated chip's reads; the write ends at the video BIOS
restart's far call, the verification at the last question. The load costs about
$(grouped "${timing[SPEED_LOAD_INSTRUCTIONS_PER_BYTE]}") emulated instructions a byte (cycles x load milliseconds / bytes).

## The simulator's host cost

A whole update of the SST part on the simulated PC (\`BM_WriteActionSst\` of
\`build/release/bench/benchmarks\`) costs $host_cost_text, on the machine that ran this.

## The test suite

| cores | \`scripts/test.sh\` wall seconds |
|--:|--:|
$suite_table

The last passed release run of \`scripts/test.sh\` in the measured build on that many
cores (\`taskset -c 0-1 scripts/test.sh\` for two), as the script recorded it.
PAGE

mv "$values_file.tmp" "$values_file"
mv "$page.tmp" "$page"
echo "figures: wrote ${page#"$root"/} and ${values_file#"$root"/} ($stamp)" >&2
