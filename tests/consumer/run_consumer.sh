#!/usr/bin/env bash
# Installs the window library from BUILD into a prefix inside it, builds the application of
# tests/consumer against that prefix alone, and runs it headless on the simulated PC: its
# window must be on the screen at its key wait, and the screen given back at its exit; it
# makes no input field, and none of the forms' code may be linked into it.
# From a build that makes DOS programs, the package's DOS half must link it for DOS too.
#   run_consumer.sh BUILD GENERATOR CXX
set -euo pipefail
build=${1:?usage: run_consumer.sh BUILD GENERATOR CXX}
generator=${2:?usage: run_consumer.sh BUILD GENERATOR CXX}
compiler=${3:?usage: run_consumer.sh BUILD GENERATOR CXX}
source_dir=$(cd "$(dirname "$0")" && pwd)
work="$build/tests/consumer"
rm -rf "$work"
mkdir -p "$work"

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
cmake -S "$source_dir" -B "$work/build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/configure.log"
cmake --build "$work/build" >"$work/build.log"

# A state directory of its own: the start-up makes its default card there, not in the home.
out=$(env -u TARNWICK_SIM_CARD XDG_STATE_HOME="$work/state" TARNWICK_SIM_KEYS='<Space>' \
  TARNWICK_SIM_SCREENS="$work/screens.txt" "$work/build/consumer")
expected_out="consumer: key 0020"
if [ "$out" != "$expected_out" ]; then
  echo "consumer printed '$out', not '$expected_out'"
  exit 1
fi

# The screens log: a header line per screen, then its 25 rows.
screen_rows() { awk -v n="$1" '/^--- screen /{s++; next} s==n' "$work/screens.txt"; }
headers=$(grep -c '^--- screen ' "$work/screens.txt")
if [ "$headers" -ne 2 ] || ! grep -q '^--- screen 1: key wait,' "$work/screens.txt" \
    || ! grep -q '^--- screen 2: exit,' "$work/screens.txt"; then
  echo "the screens log does not hold one key wait and the exit:"
  grep '^--- screen ' "$work/screens.txt"
  exit 1
fi
expected_window='          ┌───────── Installed textwin ──────────┐                              
          │Linked from the package.              │                              
          │                                      │                              
          │                                      │                              
          └──────────────────────────────────────┘                              '
window=$(screen_rows 1 | sed -n 6,10p)
if [ "$window" != "$expected_window" ]; then
  echo "the window at the key wait is not as drawn:"
  screen_rows 1
  exit 1
fi
if screen_rows 2 | grep -q '[^ ]'; then
  echo "the screen is not given back at the exit:"
  screen_rows 2
  exit 1
fi
# The consumer makes no field, so it must link none of the library's forms code: the window
# core reaches the forms only through what the first field made hands it.
library=$(find "$work/prefix" -name libtextwin.a)
forms_members=$(cd "$source_dir/../../textwin/forms" && printf '%s.o\n' *.cpp)
forms_symbols=$(nm -A --defined-only "$library" | awk -v members="$forms_members" '
  BEGIN { n = split(members, list, "\n"); for (i = 1; i <= n; i++) forms[list[i]] = 1 }
  { split($1, where, ":"); if ((where[2] in forms) && $2 ~ /^[TDBR]$/) print $3 }' | sort -u)
if [ -z "$forms_symbols" ]; then
  echo "no symbols of the forms found in $library"
  exit 1
fi
forms_linked=$(comm -12 <(echo "$forms_symbols") <(nm --defined-only "$work/build/consumer" | awk '{print $3}' | sort -u))
if [ -n "$forms_linked" ]; then
  echo "the consumer makes no field, yet links the forms' code:"
  echo "$forms_linked" | c++filt
  exit 1
fi
# A package with its DOS half (installed from a build with TARNWICK_DOS) links the same
# source into a DOS program too (tests/consumer/CMakeLists.txt).
if [ -n "$(find "$work/prefix" -path '*/textwin/dos/dos.ld')" ] \
    && [ "$(head -c 2 "$work/build/CONSUMER.EXE" 2>/dev/null)" != MZ ]; then
  echo "the package has its DOS half, but no DOS program CONSUMER.EXE was linked with it"
  exit 1
fi
echo "the installed window library links and draws"
