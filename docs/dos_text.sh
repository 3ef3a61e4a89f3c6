#!/usr/bin/env bash
# Writes a text for DOS: @VERSION@ replaced, UTF-8 converted to code page 437 (iconv fails
# on a character it lacks), each line ended by CR LF. The output is replaced only whole.
#   dos_text.sh SOURCE OUTPUT VERSION
set -euo pipefail
source=${1:?source}
output=${2:?output}
version=${3:?version}
trap 'rm -f "$output.tmp"' EXIT
# A checkout that gave the source CR LF ends gets them once, not twice.
sed -e "s|@VERSION@|$version|g" -e 's/\r$//' "$source" | iconv -f UTF-8 -t CP437 | sed 's/$/\r/' > "$output.tmp"
mv "$output.tmp" "$output"
