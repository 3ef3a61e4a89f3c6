#!/usr/bin/env bash
# Sets up, builds and runs TARNWICK on the simulated PC with the default card. The
# arguments are the program's own command line; the simulator's settings come from the
# TARNWICK_SIM_* environment variables (README).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
build=$("$root/scripts/build.sh" release)
exec "$build/tarnwick" "$@"
