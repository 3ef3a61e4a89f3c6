#!/usr/bin/env bash
# Fails when the linked DOS program holds a coprocessor instruction: disassembles its code
# as 16-bit x86 and looks at every mnemonic (prefixes skipped). x87 instructions are the
# ones whose mnemonic starts with "f", and WAIT.
#   check_no_x87.sh OBJDUMP PROGRAM.elf
set -euo pipefail
objdump=${1:?objdump}
elf=${2:?ELF file}
listing=$("$objdump" -d -m i8086 -j .text "$elf")
[ -n "$listing" ] || { echo "no code disassembled from $elf"; exit 1; }
found=$(printf '%s\n' "$listing" | awk -F'\t' '
  NF >= 3 {
    n = split($3, word, " ")
    for (i = 1; i <= n; ++i)
      if (word[i] !~ /^(addr32|data32|rep|repz|repnz|repe|repne|lock|cs|ds|es|fs|gs|ss)$/) break
    if (word[i] ~ /^f/ || word[i] == "wait") print $0
  }')
if [ -n "$found" ]; then
  echo "coprocessor instructions in $elf:"
  printf '%s\n' "$found" | head -n 20
  exit 1
fi
echo "no coprocessor instructions in $elf"
