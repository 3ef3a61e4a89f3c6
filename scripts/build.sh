#!/usr/bin/env bash
# Configures and builds one configuration: release (default), sanitize or fuzz, with any
# further arguments passed to cmake as they are (-DTARNWICK_DOS=ON adds the DOS build).
# Prints the build directory's path as its last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
config=${1:-release}
shift $(( $# > 0 ))
case "$config" in
  release)  flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=ON -DTARNWICK_BENCH=OFF) ;;
  fuzz)     flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTARNWICK_FUZZ=ON
                   -DTARNWICK_TESTS=OFF -DTARNWICK_BENCH=OFF) ;;
  *) echo "build: unknown configuration '$config' (release, sanitize or fuzz)" >&2; exit 2 ;;
esac
build="$root/build/$config"
cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" >&2
echo "$build"
