# Shell functions, sourced by tools/test-env, tools/run and tools/wine-run
# (through which the benchmarks run their programs), that name the test
# displays, start private X displays with a window manager, make Wine prefixes
# with the project's settings, set the Wine variables every Wine command of
# ours runs with, and stop what they started.
#
# Everything started is written into a state directory as soon as it exists
# (a pid with its program's name in STATE/pids, a prefix in STATE/prefixes
# before it is made), so env_stop STATE stops exactly that, by pid, whatever
# failed half-way. Functions that print a display run in a subshell; they
# record into the files, not into variables.

# The displays of the test environment, one a line: "kind NAME SCREEN WHAT".
# SCREEN is Xvfb's WIDTHxHEIGHTxDEPTH, or the name of a function that starts
# the display (env_start_dual_display). The name is what a test asks for
# (fenwarth_add_wine_test's DISPLAY, FENWARTH_DISPLAY_KIND) and what the
# variables of tools/test-env are named after: FENWARTH_DISPLAY_<NAME>,
# FENWARTH_WINEPREFIX_<NAME>. tests/win32/CMakeLists.txt reads the names from
# here. A benchmark's display of its own is kind "custom".
env_display_table() {
    cat <<'KINDS'
kind truecolor 1024x768x24           1024 x 768, 24-bit
kind highcolor 1024x768x16           1024 x 768, 16-bit
kind palette   1024x768x8            1024 x 768, 8-bit PseudoColor
kind dual      env_start_dual_display two monitors, 1024 x 768 (primary) and 800 x 600 to its right
KINDS
}

env_display_kinds() {  # prints the names, one a line
    env_display_table | awk '{print $2}'
}

env_is_display_kind() {  # name
    env_display_kinds | grep -qx -- "$1"
}

# Starts the display of that kind (or of the given screen, for "custom");
# prints ":N".
env_start_kind() {  # state name [screen]
    local screen=${3:-}
    [ -n "$screen" ] || screen=$(env_display_table | awk -v k="$2" '$2 == k {print $3}')
    case $screen in
        *x*x*) env_start_display "$1" "$2" "$screen" ;;
        env_start_*) "$screen" "$1" "$2" ;;
        *) echo "test-env: no display of kind '$2'" >&2; return 1 ;;
    esac
}

# The settings every prefix gets. Worker-thread drawing shows at once (Wine
# draws straight to X); no crash dialog or debugger waits for a person.
env_prefix_settings() {
    cat <<'SETTINGS'
HKCU\Software\Wine\X11 Driver|ClientSideGraphics|REG_SZ|N
HKCU\Software\Wine\WineDbg|ShowCrashDialog|REG_DWORD|0
HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug|Debugger|REG_SZ|fenwarth-no-debugger.exe
HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug|Auto|REG_SZ|1
SETTINGS
}

# What every Wine command of ours runs with: a 32-bit prefix, quiet unless the
# caller asks for a trace, and no offer to install Mono or Gecko.
env_wine_variables() {  # prefix
    export WINEPREFIX=$1 WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
}

env_record_pid() {  # state pid program
    echo "$2 $(basename "$3" | cut -c1-15)" >>"$1/pids"
}

# Starts an X server (the command after `--`) that writes its display number
# to descriptor 3; waits up to 10 s for it and prints ":N".
env_start_server() {  # state name -- command...
    local state=$1 name=$2 number_file="$1/$2.display" pid
    shift 3
    rm -f "$number_file"
    "$@" 3>"$number_file" >"$state/$name.log" 2>&1 &
    pid=$!
    env_record_pid "$state" $pid "$1"
    for _ in $(seq 100); do
        [ -s "$number_file" ] && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$number_file" ] || { echo "test-env: the $name display did not start (see $state/$name.log)" >&2; return 1; }
    echo ":$(tr -d '\n' <"$number_file")"
}

env_start_window_manager() {  # state name display
    DISPLAY=$3 openbox >"$1/$2.openbox.log" 2>&1 &
    env_record_pid "$1" $! openbox
}

# An Xvfb display of one screen (WIDTHxHEIGHTxDEPTH) with a window manager.
env_start_display() {  # state name screen
    local display
    display=$(env_start_server "$1" "$2" -- Xvfb -displayfd 3 -nolisten tcp -screen 0 "$3") || return 1
    env_start_window_manager "$1" "$2" "$display"
    echo "$display"
}

# Two monitors side by side, as Wine sees them: 1024 x 768 (primary) and
# 800 x 600 to its right, each a Xinerama head of a nested Xephyr server inside
# an Xvfb host (plain Xvfb puts all its heads at (0, 0); with RANDR on, Wine
# would take RANDR's single output instead).
env_start_dual_display() {  # state name
    local host display
    host=$(env_start_server "$1" "$2-host" -- Xvfb -displayfd 3 -nolisten tcp -screen 0 1900x800x24) || return 1
    display=$(DISPLAY=$host env_start_server "$1" "$2" -- Xephyr -displayfd 3 -nolisten tcp +xinerama \
        -extension RANDR -screen 1024x768+0+0 -screen 800x600+1024+0) || return 1
    env_start_window_manager "$1" "$2" "$display"
    echo "$display"
}

# Makes the prefix once (about 20 s), puts the settings in when they differ
# from those it was made with, and starts its server and services. Exports
# the Wine variables for it.
env_make_prefix() {  # state prefix display
    local state=$1 prefix=$2 settings marker="$2/.fenwarth-ready" key name type data
    echo "$prefix" >>"$state/prefixes"
    env_wine_variables "$prefix"
    export DISPLAY=$3
    settings=$(env_prefix_settings)
    if [ ! -f "$prefix/system.reg" ] || [ ! -f "$marker" ]; then
        echo "test-env: making the Wine prefix $prefix (once, about 20 s)" >&2
        rm -rf "$prefix"
        mkdir -p "$prefix"
        wineboot -i >/dev/null 2>&1 || { echo "test-env: wineboot failed for $prefix" >&2; return 1; }
    fi
    if [ "$(cat "$marker" 2>/dev/null)" != "$settings" ]; then
        while IFS='|' read -r key name type data; do
            wine reg add "$key" /v "$name" /t "$type" /d "$data" /f >/dev/null 2>&1 ||
                { echo "test-env: could not set $key\\$name in $prefix" >&2; return 1; }
        done <<<"$settings"
        wineserver -w  # the registry is on disk once the server has ended
        echo "$settings" >"$marker"
    fi
    # A persistent server spares every later Wine command the server's start-up.
    # It outlives us, so it must not hold our output open: a caller reading it
    # through a pipe would wait for its end as long as the server runs.
    wineserver -p </dev/null >/dev/null 2>&1
    # Start the prefix's services now: started by a first test instead, they
    # would inherit its output and keep CTest waiting until the test's timeout.
    wine cmd /c exit >/dev/null 2>&1 || true
}

# env_make_prefix in a process group of its own, recorded in STATE/jobs, so
# that a stop while the prefix is made ends the making too (wineboot and the
# Wine processes it starts). Sets env_job to the job's pid, its group's id.
env_make_prefix_job() {  # state prefix display
    setsid -w bash -c 'set -euo pipefail; . "$1"; env_make_prefix "$2" "$3" "$4"' _ "${BASH_SOURCE[0]}" "$@" &
    env_job=$!
    echo $env_job >>"$1/jobs"
}

# Stops the prefix jobs, the prefixes' servers and the recorded processes, the
# latest first, removes the recorded folders, and forgets them all. A pid whose program name has changed is
# someone else's now.
env_stop() {  # state
    local state=$1 prefix pid comm group dir
    if [ -f "$state/jobs" ]; then
        while read -r group; do
            kill -TERM -- "-$group" 2>/dev/null || true
        done <"$state/jobs"
        rm -f "$state/jobs"
    fi
    if [ -f "$state/prefixes" ]; then
        while read -r prefix; do
            WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
        done <"$state/prefixes"
        rm -f "$state/prefixes"
    fi
    if [ -f "$state/pids" ]; then
        while read -r pid comm; do
            [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$comm" ] || continue
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
        done < <(tac "$state/pids")
        rm -f "$state/pids"
    fi
    # Runtime folders, once nothing runs in them.
    if [ -f "$state/dirs" ]; then
        while read -r dir; do rm -rf -- "$dir"; done <"$state/dirs"
        rm -f "$state/dirs"
    fi
}

# Wayland: headless compositors of our own, each with a private runtime
# folder (recorded in STATE/dirs, removed by env_stop after the processes).

# The outputs of the test compositor, one a line: "output NAME MODE X,Y SCALE".
# Headless sway names its outputs HEADLESS-1, HEADLESS-2, ... in order.
env_wayland_output_table() {
    cat <<'OUTPUTS'
output HEADLESS-1 1024x768 0,0    1
output HEADLESS-2 800x600  1024,0 2
OUTPUTS
}

env_record_dir() {  # state dir
    echo "$2" >>"$1/dirs"
}

# A 0700 folder owned by the user id, under /tmp so that user can reach it;
# recorded before anything goes in. Prints its path.
env_make_runtime_dir() {  # state uid
    local dir
    dir=$(mktemp -d /tmp/fenwarth-wayland-XXXXXX)
    env_record_dir "$1" "$dir"
    chown "$2:$2" "$dir"
    chmod 0700 "$dir"
    echo "$dir"
}

# Waits up to 10 s for a socket of the given name pattern to appear in the
# folder while the process lives; prints its name.
env_wait_for_socket() {  # dir pattern pid log
    local found
    for _ in $(seq 100); do
        found=$(find "$1" -maxdepth 1 -type s -name "$2" -printf '%f\n' | head -n 1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        kill -0 "$3" 2>/dev/null || break
        sleep 0.1
    done
    echo "test-env: no $2 socket appeared (see $4)" >&2
    return 1
}

# Headless sway (pixman, no seat devices) with the given outputs, each
# "MODE X,Y SCALE" (default: the table's), as nobody: sway refuses to run as
# root. Its runtime folder and config are nobody's (a config it cannot read is
# "not found"); root's clients reach its sockets all the same. Waits until
# every output has its mode and prints the variables a client needs, one
# NAME=VALUE a line: XDG_RUNTIME_DIR, WAYLAND_DISPLAY, SWAYSOCK.
env_start_sway() {  # state name [output...]
    local state=$1 name=$2 dir config pid display ipc output mode position scale i=0 want=""
    shift 2
    local outputs=("$@")
    [ ${#outputs[@]} -gt 0 ] || mapfile -t outputs < <(env_wayland_output_table | awk '{print $3, $4, $5}')
    dir=$(env_make_runtime_dir "$state" 65534) || return 1
    config=$dir/config
    {
        echo "xwayland disable"
        for output in "${outputs[@]}"; do
            i=$((i + 1))
            read -r mode position scale <<<"$output"
            echo "output HEADLESS-$i mode $mode position ${position/,/ } scale $scale"
            want="$want HEADLESS-$i=$mode"
        done
    } >"$config"
    chown 65534:65534 "$config"
    env -u WAYLAND_DISPLAY -u DISPLAY -u SWAYSOCK HOME="$dir" XDG_RUNTIME_DIR="$dir" \
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=$i \
        setpriv --reuid=65534 --regid=65534 --clear-groups sway -c "$config" >"$state/$name.log" 2>&1 &
    pid=$!
    env_record_pid "$state" $pid sway
    display=$(env_wait_for_socket "$dir" 'wayland-[0-9]*' $pid "$state/$name.log") || return 1
    ipc=$(env_wait_for_socket "$dir" "sway-ipc.*.$pid.sock" $pid "$state/$name.log") || return 1
    for _ in $(seq 100); do
        SWAYSOCK=$dir/$ipc swaymsg -r -t get_outputs 2>/dev/null | python3 -c '
import json, sys
shown = {o["name"]: "%dx%d" % (o["current_mode"]["width"], o["current_mode"]["height"])
         for o in json.load(sys.stdin) if o.get("current_mode")}
sys.exit(any(shown.get(n) != m for n, m in (w.split("=") for w in sys.argv[1:])))' $want && {
            printf 'XDG_RUNTIME_DIR=%s\nWAYLAND_DISPLAY=%s\nSWAYSOCK=%s\n' "$dir" "$display" "$dir/$ipc"
            return 0
        }
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    echo "test-env: sway's outputs did not get their modes (see $state/$name.log)" >&2
    return 1
}

# cage (a kiosk: one client, every full-screen toplevel laid over the whole
# layout) headless with two outputs of 1280 x 720 side by side, as nobody as
# sway is, running the command as its one client (as nobody too; cage ends
# with it). Xwayland must be there for cage to start, though no X client comes.
# Prints XDG_RUNTIME_DIR and WAYLAND_DISPLAY as env_start_sway does, and
# CAGE_PID, whose child the command is.
env_start_cage() {  # state name command...
    local state=$1 name=$2 dir pid display
    shift 2
    dir=$(env_make_runtime_dir "$state" 65534) || return 1
    env -u WAYLAND_DISPLAY -u DISPLAY HOME="$dir" XDG_RUNTIME_DIR="$dir" \
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=2 \
        setpriv --reuid=65534 --regid=65534 --clear-groups cage -- "$@" >"$state/$name.log" 2>&1 &
    pid=$!
    env_record_pid "$state" $pid cage
    display=$(env_wait_for_socket "$dir" 'wayland-[0-9]*' $pid "$state/$name.log") || return 1
    printf 'XDG_RUNTIME_DIR=%s\nWAYLAND_DISPLAY=%s\nCAGE_PID=%s\n' "$dir" "$display" $pid
}

# Weston's headless back-end: xdg-shell but no layer shell, one output of the
# given size, no seat. With --debug its screenshooter works (grim does not).
# Its pixman renderer hands an XRGB8888 client's unused byte to the screenshot
# as alpha, so a client that leaves it zero shows black there: the tests see
# that fault, as a user of that renderer would. Prints XDG_RUNTIME_DIR and
# WAYLAND_DISPLAY as env_start_sway does.
env_start_weston() {  # state name WxH
    local state=$1 name=$2 dir pid display
    dir=$(env_make_runtime_dir "$state" 0) || return 1
    env -u WAYLAND_DISPLAY -u DISPLAY XDG_RUNTIME_DIR="$dir" \
        weston --backend=headless-backend.so --use-pixman --width="${3%x*}" --height="${3#*x}" \
        --socket=wayland-1 --idle-time=0 --no-config --debug >"$state/$name.log" 2>&1 &
    pid=$!
    env_record_pid "$state" $pid weston
    display=$(env_wait_for_socket "$dir" 'wayland-1' $pid "$state/$name.log") || return 1
    printf 'XDG_RUNTIME_DIR=%s\nWAYLAND_DISPLAY=%s\n' "$dir" "$display"
}
