#!/usr/bin/env bash
# Sets up, builds and runs TARNWICK on the simulated PC with the default card.
#   scripts/run.sh            the main job: write the demo image new.rom onto the card and
#                             verify it (run in build/release/demo, where the backup
#                             vga.rom lands)
#   scripts/run.sh ARGS...    the program with its own command line ARGS, in the caller's
#                             working directory: file names are taken as typed
# The simulator's settings come from the TARNWICK_SIM_* environment variables (README).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=$("$root/scripts/build.sh" release)
if [ $# -eq 0 ]; then
  cd "$build/demo"
  exec "$build/tarnwick" -v new.rom
fi
exec "$build/tarnwick" "$@"
