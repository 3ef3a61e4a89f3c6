#!/usr/bin/env bash
# Fails unless the DOS program starts with code an 8086 runs: the EXE's entry is _start,
# and every instruction from there to dosrt_entry_386 (the processor check and the
# refusal of an older processor) is 8086 code. Each instruction's opcode byte, after its
# segment, lock and repeat prefixes, is looked at: no operand- or address-size prefix
# (66h, 67h), no FS or GS (64h, 65h), no two-byte opcode (0Fh: 286 and later; on an 8086
# it is POP CS), none of the 80186's additions (PUSHA, POPA, BOUND, PUSH and IMUL with an
# immediate, INS, OUTS, shifts by an immediate count, ENTER, LEAVE).
#   check_8086_entry.sh OBJDUMP NM PROGRAM.elf PROGRAM.EXE
set -euo pipefail
objdump=${1:?objdump}
nm=${2:?nm}
elf=${3:?ELF file}
exe=${4:?EXE file}

symbol() { "$nm" "$elf" | awk -v name="$1" '$3 == name { print $1 }'; }
start=$(symbol _start)
end=$(symbol dosrt_entry_386)
[ -n "$start" ] && [ -n "$end" ] || { echo "$elf: no _start or dosrt_entry_386"; exit 1; }
(( 16#$start < 16#$end )) || { echo "$elf: dosrt_entry_386 does not follow _start"; exit 1; }

# The MZ header's initial IP (offset 14h) and CS (16h, relative to the load segment).
read -r ip cs < <(od -An -tu2 -j20 -N4 "$exe")
if (( ip != 16#$start || cs != 0 )); then
  echo "$exe: entry $cs:$ip is not _start (0:$((16#$start)))"
  exit 1
fi

listing=$("$objdump" -d -m i8086 -j .text --start-address=0x$start --stop-address=0x$end "$elf")
found=$(printf '%s\n' "$listing" | awk -F'\t' '
  NF >= 3 && $1 ~ /^ *[0-9a-f]+:$/ {
    ++instructions
    n = split($2, byte, " ")
    for (i = 1; i <= n; ++i)
      if (byte[i] !~ /^(26|2e|36|3e|f0|f2|f3)$/) break
    if (byte[i] ~ /^(66|67|64|65|0f|6[0-9a-f]|c0|c1|c8|c9)$/) print
  }
  END { if (instructions == 0) print "no instruction disassembled" }')
if [ -n "$found" ]; then
  echo "not 8086 code before the processor check ends, in $elf:"
  printf '%s\n' "$found" | head -n 20
  exit 1
fi
echo "$elf: the entry and the processor check, $((16#$end - 16#$start)) bytes, are 8086 code"
