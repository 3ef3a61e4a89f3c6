#!/usr/bin/env bash
# Reads every #include "..." of the sources and fails when one points up the layers, naming
# the file, the line and the include. With --graph it prints the arrows between folders.
#   scripts/check_layers.sh [--graph] [SOURCE_ROOT]
#
# The layers, top to bottom; a file may include its own folder's files and any layer below:
#   0 programs and tools   tools/ tests/ bench/ fuzz/ examples/
#   1 the update driver    app/
#   2 window library, flash driver   textwin/ | flash/
#       the library in sub-layers: 2.0 its forms textwin/forms/ | its utilities textwin/util/
#                                  2.1 its core textwin/ (windows, screen, BIOS services)
#   3 machine services     machine/
#   4 the DOS C library    dosrt/ (over the seam's interrupt call, as the core's own calls are)
#   5 the seam             pc/pc.h
#   6 host front ends      pc/host/
#   7 simulated PC, real-mode DOS    pc/sim/ | pc/dos/
#   8 option-ROM format    optionrom/ (bytes only: it includes nothing of the machine)
# A rank MAJOR.MINOR is a sub-layer: below a sub-layer of its layer with a smaller MINOR,
# beside the rest of the layer (textwin/forms and textwin/util may not include each other, and
# the core of the window library includes neither: a program links only what it uses of it).
# Below the seam, the code that implements it includes pc/pc.h for its types (FarPtr, Regs):
# that arrow is the implementation's, not a dependency on what runs above.
# A tool is a program of its own beside the update driver, not over it: tools/ stands on
# the layers below app/ and never includes app/ (tests, benchmarks and fuzz targets do, as
# they drive it).
set -uo pipefail
graph=0
if [ "${1:-}" = --graph ]; then graph=1; shift; fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || { echo "check_layers: no source root $root"; exit 2; }

# Prints "RANK GROUP" for a path, or nothing when no layer holds it.
layer_of() {
  case "$1" in
    tools/*|tests/*|bench/*|fuzz/*|examples/*) echo "0 programs" ;;
    app/*) echo "1 app" ;;
    textwin/forms/*) echo "2.0 textwin/forms" ;;
    textwin/util/*) echo "2.0 textwin/util" ;;
    textwin/*) echo "2.1 textwin" ;;
    flash/*) echo "2 flash" ;;
    machine/*) echo "3 machine" ;;
    dosrt/*) echo "4 dosrt" ;;
    pc/pc.h|pc/dos_functions.h) echo "5 seam" ;;
    pc/host/*) echo "6 pc/host" ;;
    pc/sim/*) echo "7 pc/sim" ;;
    pc/dos/*) echo "7 pc/dos" ;;
    optionrom/*) echo "8 optionrom" ;;
  esac
}

# True when rank $2 lies below rank $1: a layer further down, or a lower sub-layer of the same.
below() {
  local from_major=${1%%.*} to_major=${2%%.*}
  [ "$to_major" -gt "$from_major" ] && return 0
  [ "$to_major" -eq "$from_major" ] && [[ $1 == *.* && $2 == *.* ]] && [ "${2#*.}" -gt "${1#*.}" ]
}

SEAM_RANK=5
status=0
arrows=0
declare -A folder_arrows=()
while IFS= read -r file; do
  file=${file#./}
  read -r from_rank from_group < <(layer_of "$file")
  if [ -z "${from_rank:-}" ]; then
    echo "$file: in no layer (add its folder to scripts/check_layers.sh)"
    status=1
    continue
  fi
  while IFS=: read -r line included; do
    # An include without a folder is beside the file.
    case "$included" in */*) ;; *) included="$(dirname "$file")/$included" ;; esac
    [ -f "$included" ] || continue  # not one of ours
    read -r to_rank to_group < <(layer_of "$included")
    if [ -z "${to_rank:-}" ]; then
      echo "$file:$line: includes \"$included\", which is in no layer"
      status=1
      continue
    fi
    arrows=$((arrows + 1))
    from_folder=$(dirname "$file") to_folder=$(dirname "$included")
    [ "$to_group" = seam ] && to_folder=$included
    folder_arrows["$from_folder ($from_rank) -> $to_folder ($to_rank)"]=1
    case "$file" in
      tools/*)
        if [ "$to_group" = app ]; then
          echo "$file:$line: includes \"$included\": a tool may not include the update driver (app/)"
          status=1
          continue
        fi ;;
    esac
    if [ "$from_group" = "$to_group" ] || below "$from_rank" "$to_rank"; then continue; fi
    if [ "$to_group" = seam ] && [ "${from_rank%%.*}" -gt "$SEAM_RANK" ]; then continue; fi
    echo "$file:$line: includes \"$included\": $from_group (layer $from_rank) may not include $to_group (layer $to_rank)"
    status=1
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
  unset from_rank from_group to_rank to_group
done < <(find . \( -path './build*' -o -path ./dist -o -path ./.git \) -prune -o \
           -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)

if [ "$graph" -eq 1 ]; then
  printf '%s\n' "${!folder_arrows[@]}" | sort
fi
if [ "$arrows" -eq 0 ]; then echo "check_layers: no includes found under $root"; exit 2; fi
[ "$status" -eq 0 ] && echo "all $arrows includes point down the layers"
exit "$status"
