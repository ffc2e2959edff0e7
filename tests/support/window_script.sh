# The opening of the scripts that run the real zelk in a private X server.
# Source this file from a bash script called as SCRIPT ZELK DATA VERSION. It
# reads the arguments into zelk, data and version, makes a fresh folder $work
# (removed at exit) and sets an exit trap that kills the program started
# ($zelk_pid, and with SIGKILL each of the pids array) and stops the X server.
#
#   fail MESSAGE...
#       Prints "FAIL: MESSAGE" and exits 1. A script may define its own
#       after sourcing this file.
#   window_session
#       Qt on X rather than offscreen, and a private XDG runtime folder.
#   zelk_folder FOLDER
#       Makes FOLDER holding a copy of the shipped MW.DAT.
#   zelk_start FOLDER LOG
#       Starts zelk in FOLDER, its output in LOG; its pid goes to $zelk_pid.
#   zelk_window
#       Waits for the first visible window named "Zelk VERSION"; prints its id.
#   focus WINDOW
#       Focuses WINDOW by hand (there is no window manager) and lets it settle.
#   zelk_wait_end TENTHS MESSAGE
#       Waits at most TENTHS tenths of a second for $zelk_pid to end; fails
#       with MESSAGE when it still runs. Its exit status goes to $status.
#   zelk_first_window
#       The usual start: the X server, the session, zelk in $work/folder (its
#       output in $work/zelk.log) and its window, focused, in $win; fails
#       when any of them does not come.

set -u
zelk=$1
data=$2
version=$3
work=$(mktemp -d)
zelk_pid=
pids=()
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

window_script_cleanup() {
    [ -n "$zelk_pid" ] && kill "$zelk_pid" 2>/dev/null
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    xvfb_stop
    rm -rf "$work"
}
trap window_script_cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

window_session() {
    unset QT_QPA_PLATFORM
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
}

zelk_folder() {
    mkdir "$1"
    cp "$data/MW.DAT" "$1/"
}

zelk_start() {
    (cd "$1" && exec "$zelk") >"$2" 2>&1 &
    zelk_pid=$!
    zelk_log=$2
}

zelk_window() { xdotool search --sync --onlyvisible --name "Zelk $version" 2>/dev/null | head -n1; }

focus() { xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"; sleep 0.3; }

zelk_first_window() {
    xvfb_start "$work" 2>&1 || fail "no X server"
    window_session
    zelk_folder "$work/folder"
    zelk_start "$work/folder" "$work/zelk.log"
    win=$(zelk_window)
    [ -n "$win" ] || fail "no window"
    focus "$win"
}

zelk_wait_end() {
    for _ in $(seq "$1"); do kill -0 "$zelk_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$zelk_pid" 2>/dev/null && fail "$2"
    wait "$zelk_pid"; status=$?; zelk_pid=
    # The toolkit says so when a thread other than main's used it first.
    ! grep -q "not created in the main() thread" "${zelk_log:-/dev/null}" || fail "the toolkit started on another thread: $(cat "$zelk_log")"
}
