#!/usr/bin/env bash
# Runs surfaces_benchmark full screen on a display of its own, of the given size
# and depth, from tools/test-env (with a window manager, and a Wine prefix kept
# under the build directory). Stops what it started.
#   run_benchmark.sh BUILD_DIR WIDTHxHEIGHTxDEPTH [benchmark arguments...]
set -euo pipefail
usage="usage: run_benchmark.sh BUILD_DIR WIDTHxHEIGHTxDEPTH [benchmark arguments...]"
if [ "${1:-}" = --help ]; then
    echo "$usage"
    exit 0
fi
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "$1" && pwd)
screen=$2
shift 2
exe=$build/tests/win32/surfaces/surfaces_benchmark.exe
[ -f "$exe" ] || { echo "run_benchmark.sh: no $exe; build surfaces_benchmark first" >&2; exit 1; }

state=$(mktemp -d)
trap '"$root/tools/test-env" stop "$state"; rm -rf "$state"' EXIT
FENWARTH_PREFIX_ROOT=$build/wine-benchmark "$root/tools/test-env" start "$state" --screen "$screen" >/dev/null
# shellcheck disable=SC1091
. "$state/env"
FENWARTH_DISPLAY_KIND=custom "$root/tools/wine-run" "$exe" "$@"
