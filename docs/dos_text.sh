#!/usr/bin/env bash
# Writes a text for DOS: @VERSION@ replaced, each figure of FIGURES (docs/figures.env, the
# NAME=BYTES lines bench/figures.sh writes) filled in, UTF-8 converted to code page 437
# (iconv fails on a character it lacks), each line ended by CR LF. The output is replaced
# only whole.
#   dos_text.sh SOURCE OUTPUT VERSION FIGURES
# A figure is written @NAME@ (its bytes, as 168,104), @NAME:N@ (rounded up to a multiple of
# N, as 168,200 for :100) or @NAME:KB@ (in KB, rounded up: 165); rounded up, as a memory
# need must be. A name that FIGURES lacks, or a misspelt one, fails: the text would state
# a figure nobody measured.
set -euo pipefail
source=${1:?source}
output=${2:?output}
version=${3:?version}
figures=${4:?figures}
[ -r "$figures" ] || { echo "dos_text: cannot read $figures (bench/figures.sh writes it)" >&2; exit 1; }
trap 'rm -f "$output.tmp"' EXIT
# A checkout that gave the source CR LF ends gets them once, not twice.
sed -e "s|@VERSION@|$version|g" -e 's/\r$//' "$source" |
  awk -v figures="$figures" -v source="$source" '
    function grouped(n,    out) {
      out = ""
      while (n >= 1000) { out = sprintf(",%03d", n % 1000) out; n = int(n / 1000) }
      return n out
    }
    BEGIN {
      while ((getline line < figures) > 0) {
        if (line ~ /^[A-Z_]+=[0-9]+$/) { split(line, kv, "="); bytes[kv[1]] = kv[2] + 0 }
      }
      close(figures)
    }
    {
      text = $0; done = ""
      while (match(text, /@[A-Z_]+(:([0-9]+|KB))?@/)) {
        field = substr(text, RSTART + 1, RLENGTH - 2)
        name = field; unit = ""
        if (index(field, ":")) { name = substr(field, 1, index(field, ":") - 1); unit = substr(field, index(field, ":") + 1) }
        if (!(name in bytes)) {
          printf "dos_text: %s line %d: no figure %s in %s (bench/figures.sh writes it)\n", source, NR, name, figures > "/dev/stderr"
          exit 1
        }
        n = bytes[name]
        if (unit == "KB") value = int((n + 1023) / 1024)
        else if (unit != "") value = grouped(int((n + unit - 1) / unit) * unit)
        else value = grouped(n)
        done = done substr(text, 1, RSTART - 1) value
        text = substr(text, RSTART + RLENGTH)
      }
      done = done text
      # A misspelt figure would otherwise reach the user as written.
      if (match(done, /@[A-Za-z_][A-Za-z_0-9]*(:[A-Za-z0-9]*)?@/)) {
        printf "dos_text: %s line %d: %s is not @NAME@, @NAME:N@ or @NAME:KB@\n", source, NR, substr(done, RSTART, RLENGTH) > "/dev/stderr"
        exit 1
      }
      print done
    }' |
  iconv -f UTF-8 -t CP437 | sed 's/$/\r/' > "$output.tmp"
mv "$output.tmp" "$output"
