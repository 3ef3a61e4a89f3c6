#!/usr/bin/env bash
# Sets up, builds and runs every test; the last line says whether all passed.
#   scripts/test.sh            release build: unit, end-to-end, portability and DOS (DOSBox) tests, the
#                              release scripts/dist.sh writes, and a short run of each fuzz target
#   scripts/test.sh sanitize   the same tests built with AddressSanitizer and UBSan
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
"$root/scripts/setup.sh" || { echo "TESTS FAILED: setup"; exit 1; }

failed=()
if build=$("$root/scripts/build.sh" "$config"); then
  # The release run adds the DOS build (TARNWICK.EXE) and its DOSBox tests.
  if [ "$config" = release ] && ! { cmake -DTARNWICK_DOS=ON "$build" >/dev/null && cmake --build "$build" -j "$(nproc)" >&2; }; then
    failed+=("DOS build")
  fi
  # The release a DOS user carries (dist/): the DOS tests run its floppy image in DOSBox.
  if [ "$config" = release ] && ! "$root/scripts/dist.sh"; then
    failed+=("dist")
  fi
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || failed+=("$config tests")
else
  failed+=("$config build")
fi

if [ "$config" = release ]; then
  if fuzz_build=$("$root/scripts/build.sh" fuzz); then
    for target in "$fuzz_build"/fuzz/fuzz_*; do
      [ -x "$target" ] || continue
      name=$(basename "$target")
      corpus="$root/fuzz/corpus/${name#fuzz_}"
      mkdir -p "$fuzz_build/work/$name"
      if ! "$target" -max_total_time=20 -max_len=1024 "$fuzz_build/work/$name" "$corpus" >"$fuzz_build/$name.log" 2>&1; then
        tail -n 30 "$fuzz_build/$name.log"
        failed+=("$name")
      fi
    done
  else
    failed+=("fuzz build")
  fi
fi

if [ ${#failed[@]} -eq 0 ]; then
  echo "TESTS PASSED ($config)"
else
  echo "TESTS FAILED ($config): ${failed[*]}"
  exit 1
fi
