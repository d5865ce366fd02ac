#!/usr/bin/env bash
# Runs surfaces_benchmark full screen on a display of its own: an Xvfb screen of
# the given size and depth with a window manager, and a Wine prefix kept under
# the build directory. Stops only what it started, by pid.
#   run_benchmark.sh BUILD_DIR WIDTHxHEIGHTxDEPTH [benchmark arguments...]
set -euo pipefail
if [ "${1:-}" = --help ]; then
    echo "usage: run_benchmark.sh BUILD_DIR WIDTHxHEIGHTxDEPTH [benchmark arguments...]"
    exit 0
fi
[ $# -ge 2 ] || { echo "usage: run_benchmark.sh BUILD_DIR WIDTHxHEIGHTxDEPTH [benchmark arguments...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
screen=$2
shift 2
exe=$build/tests/win32/surfaces/surfaces_benchmark.exe
[ -f "$exe" ] || { echo "run_benchmark.sh: no $exe; build surfaces_benchmark first" >&2; exit 1; }

state=$(mktemp -d)
pids=()
cleanup() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$state"
}
trap cleanup EXIT

Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" 3>"$state/display" >"$state/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
[ -s "$state/display" ] || { echo "run_benchmark.sh: Xvfb $screen did not start" >&2; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$state/display")"
openbox >"$state/openbox.log" 2>&1 &
pids+=($!)

export WINEPREFIX=$build/wine-benchmark/$screen WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.fenwarth-ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    # As in the test environment: worker-thread drawing goes straight to X.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v ClientSideGraphics /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.fenwarth-ready"
fi
wine "$exe" "$@"
