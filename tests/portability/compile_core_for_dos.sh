#!/usr/bin/env bash
# Compiles every source file of the core (app/, flash/, textwin/, machine/, and optionrom/
# but its host-only builder) as the DOS build does: with its flags (cmake/dos_flags.txt),
# against the DOS C library's own headers only, so nothing host-only slips into the code
# that must also run on a real PC.
set -u
root=${1:?usage: compile_core_for_dos.sh SOURCE_ROOT}
compiler=${CXX_FOR_DOS:-g++}
gcc_include=$("$compiler" -print-file-name=include)
flags_file="$root/cmake/dos_flags.txt"
mapfile -t dos_flags < <(grep -v '^#' "$flags_file" | grep -v '^[[:space:]]*$')
if [ "${#dos_flags[@]}" -eq 0 ]; then echo "no DOS compiler flags in $flags_file"; exit 1; fi
status=0
count=0
while IFS= read -r file; do
  count=$((count + 1))
  if ! "$compiler" "${dos_flags[@]}" \
      -isystem "$gcc_include" -isystem "$root/dosrt/include" -I "$root" \
      -Werror -c "$file" -o /dev/null; then
    echo "does not build for DOS: ${file#$root/}"
    status=1
  fi
done < <({ find "$root/app" "$root/flash" "$root/textwin" "$root/machine" -name '*.cpp'
           find "$root/optionrom" -maxdepth 1 -name '*.cpp'; } | sort)
if [ "$count" -eq 0 ]; then echo "no core sources found under $root"; exit 1; fi
[ "$status" -eq 0 ] && echo "all $count core sources build for DOS"
exit "$status"
