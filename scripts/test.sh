#!/usr/bin/env bash
# Sets up, builds and runs every test; the last line says whether all passed.
#   scripts/test.sh            release build: unit, end-to-end, portability and DOS (DOSBox) tests, the
#                              release scripts/dist.sh writes, and a short run of each fuzz target
#   scripts/test.sh sanitize   the same tests built with AddressSanitizer and UBSan
# Everything runs as many at once as the machine has cores (nproc).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
cores=$(nproc)
started=$SECONDS
"$root/scripts/setup.sh" || { echo "TESTS FAILED: setup"; exit 1; }

# run_fuzz FUZZ_BUILD JOBS: each fuzz target for 20 s on its corpus, JOBS at once, its log
# in FUZZ_BUILD/NAME.log and its exit code in FUZZ_BUILD/NAME.exit.
run_fuzz() {
  local fuzz_build=$1 jobs=$2 target name
  for target in "$fuzz_build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    mkdir -p "$fuzz_build/work/$name"
    rm -f "$fuzz_build/$name.exit"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    (
      "$target" -max_total_time=20 -max_len=1024 "$fuzz_build/work/$name" "$root/fuzz/corpus/${name#fuzz_}" \
        >"$fuzz_build/$name.log" 2>&1
      echo $? >"$fuzz_build/$name.exit"
    ) &
  done
  wait
}

failed=()
fuzz_build=
fuzz_pid=
ctest_jobs=$cores
if [ "$config" = release ]; then
  # The release run adds the DOS build (TARNWICK.EXE) and its DOSBox tests.
  build=$("$root/scripts/build.sh" release -DTARNWICK_DOS=ON) || { failed+=("release build"); build=; }
  # The release a DOS user carries (dist/): the DOS tests run its floppy image in DOSBox.
  if [ -n "$build" ] && ! "$root/scripts/dist.sh"; then
    failed+=("dist")
  fi
  fuzz_build=$("$root/scripts/build.sh" fuzz) || { failed+=("fuzz build"); fuzz_build=; }
  # ctest's DOSBox launches hold a core each for most of its run. Where the machine has a
  # core for each of them and for each fuzz target besides, the fuzz targets run beside
  # ctest, which keeps the rest of the cores; otherwise after it, on all of them.
  if [ -n "$build" ] && [ -n "$fuzz_build" ]; then
    fuzz_targets=$(find "$fuzz_build/fuzz" -maxdepth 1 -name 'fuzz_*' -type f -executable | wc -l)
    launches=$(ctest --test-dir "$build" -N -L '^dosbox$' | grep -c 'Test *#')
    if [ "$cores" -gt $((launches + fuzz_targets)) ]; then
      ctest_jobs=$((cores - fuzz_targets))
      run_fuzz "$fuzz_build" "$fuzz_targets" &
      fuzz_pid=$!
    fi
  fi
else
  build=$("$root/scripts/build.sh" "$config") || { failed+=("$config build"); build=; }
fi

if [ -n "$build" ]; then
  ctest --test-dir "$build" --output-on-failure -j "$ctest_jobs" || failed+=("$config tests")
fi

if [ -n "$fuzz_build" ]; then
  if [ -n "$fuzz_pid" ]; then wait "$fuzz_pid"; else run_fuzz "$fuzz_build" "$cores"; fi
  for target in "$fuzz_build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    if [ "$(cat "$fuzz_build/$name.exit" 2>/dev/null)" != 0 ]; then
      tail -n 30 "$fuzz_build/$name.log"
      failed+=("$name")
    fi
  done
fi

if [ ${#failed[@]} -eq 0 ]; then
  # A whole release run's wall time on this many cores, for bench/figures.sh.
  if [ "$config" = release ]; then
    echo "$((SECONDS - started))" >"$build/suite-seconds-$cores-cores"
  fi
  echo "TESTS PASSED ($config)"
else
  echo "TESTS FAILED ($config): ${failed[*]}"
  exit 1
fi
