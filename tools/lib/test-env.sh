# Shell functions, sourced by tools/test-env, tools/run and the benchmark
# scripts, that start private X displays with a window manager, make Wine
# prefixes with the project's settings, and stop what they started.
#
# Everything started is written into a state directory as soon as it exists
# (a pid with its program's name in STATE/pids, a prefix in STATE/prefixes
# before it is made), so env_stop STATE stops exactly that, by pid, whatever
# failed half-way. Functions that print a display run in a subshell; they
# record into the files, not into variables.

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

env_wine_variables() {  # prefix: exports what every Wine command of ours runs with
    export WINEPREFIX=$1 WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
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
    wineserver -p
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
# latest first, and forgets them. A pid whose program name has changed is
# someone else's now.
env_stop() {  # state
    local state=$1 prefix pid comm group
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
    [ -f "$state/pids" ] || return 0
    while read -r pid comm; do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$comm" ] || continue
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done < <(tac "$state/pids")
    rm -f "$state/pids"
}
