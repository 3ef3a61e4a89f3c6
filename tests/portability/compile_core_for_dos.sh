#!/usr/bin/env bash
# Compiles every source file of the core (app/, flash/, textwin/, machine/, and optionrom/
# but its host-only builder) as the DOS build does: 16-bit code for a 386, freestanding,
# against the DOS C library's own headers only, so nothing host-only slips into the code
# that must also run on a real PC.
set -u
root=${1:?usage: compile_core_for_dos.sh SOURCE_ROOT}
compiler=${CXX_FOR_DOS:-g++}
gcc_include=$("$compiler" -print-file-name=include)
status=0
count=0
while IFS= read -r file; do
  count=$((count + 1))
  if ! "$compiler" -m16 -march=i386 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti \
      -fno-pic -fno-asynchronous-unwind-tables -fno-threadsafe-statics -Os \
      -fno-delete-null-pointer-checks --param=min-pagesize=0 \
      -nostdinc -nostdinc++ -isystem "$gcc_include" -isystem "$root/dosrt/include" -I "$root" \
      -Wall -Wextra -Werror -c "$file" -o /dev/null; then
    echo "does not build for DOS: ${file#$root/}"
    status=1
  fi
done < <({ find "$root/app" "$root/flash" "$root/textwin" "$root/machine" -name '*.cpp'
           find "$root/optionrom" -maxdepth 1 -name '*.cpp'; } | sort)
if [ "$count" -eq 0 ]; then echo "no core sources found under $root"; exit 1; fi
[ "$status" -eq 0 ] && echo "all $count core sources build for DOS"
exit "$status"
