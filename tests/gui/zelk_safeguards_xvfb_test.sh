#!/usr/bin/env bash
# The console's safeguards with the real program in a real X server:
#  1. two windows on one folder: the second asks, opens read-only and never
#     writes the save file; at SIGTERM it keeps its console in a recovery
#     copy of its own (0600), which the next window offers; the first one's
#     console is what is saved; the
#     leftovers of an interrupted save are cleared by the folder's holder;
#     a second window told to quit ends without a trace;
#  2. the X server dies: the recovery copy holds what was typed; the next
#     start takes over the dead holder's lock, offers the copy and restores it;
#  3. SIGTERM while the save file cannot be written: exit status 1, the
#     reason on standard error, the console in the recovery copy; when the
#     recovery copy cannot be written either, in an emergency copy in the
#     state folder, which the next start offers;
#  4. a lock file that is a link pointing nowhere: the window says so and
#     takes the folder over.
. "$(dirname "$0")/../support/window_script.sh"
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "== $f"; cat "$f"; done; exit 1; }

window_session
folder=$work/folder
zelk_folder "$folder"
save="$folder/Zelk.\$\$\$"
recovery="$folder/Zelk.\$\$\$.recovery"
lock="$folder/Zelk.\$\$\$.lock"
export XDG_STATE_HOME="$work/state"  # the emergency copies of these windows

# Starts zelk in the folder; its process id goes to $started.
start_zelk() {
    (cd "$folder" && exec "$zelk") >"$work/$1.log" 2>&1 &
    started=$!
    pids+=("$started")
}
# The first visible window whose name matches $1, within 20 seconds.
find_window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1; }
type_line() {
    focus "$1"
    xdotool type --delay 20 "$2"
    xdotool key Return
}
# Waits for process $1 to end (at most 30 s: a sanitizer build on a loaded
# machine may take seconds to check its memory at exit); its exit status
# goes to $status.
wait_end() {
    for _ in $(seq 300); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$1" 2>/dev/null && fail "process $1 still running"
    wait "$1"; status=$?
}
content() { cat "$1" 2>/dev/null; echo x; }

xvfb_start "$work" 2>&1 || fail "no X server"

# 1. Two windows on one folder.
printf 'start of a text' >"$folder/.Zelk.\$\$\$.tmp-Ab12Cd"  # left by a killed save
printf 'start of a copy' >"$folder/.Zelk.\$\$\$.recovery.tmp-Ef34Gh"  # left by a killed recovery write
start_zelk first; first=$started
win1=$(find_window "Zelk $version")
[ -n "$win1" ] || fail "no first window"
[ -e "$lock" ] || fail "the first window holds no lock"
[ -e "$folder/.Zelk.\$\$\$.tmp-Ab12Cd" ] && fail "the temporary file of the interrupted save is still there"
[ -e "$folder/.Zelk.\$\$\$.recovery.tmp-Ef34Gh" ] && fail "the temporary file of the interrupted recovery copy is still there"
type_line "$win1" 'H2O'

start_zelk second; second=$started
question=$(find_window "Zelk: folder in use")
[ -n "$question" ] || fail "the second window did not ask"
focus "$question"
xdotool key Return  # the default: open read-only
win2=$(find_window "Zelk $version.*read-only")
[ -n "$win2" ] || fail "no read-only window"
type_line "$win2" 'NaCl'
type_line "$win2" 'clr'
sleep 0.5
[ -e "$save" ] && fail "the read-only window wrote the save file: $(content "$save")"
kill -TERM "$second"; wait_end "$second"
# Its console is not in the save file: kept under its own name, 0600.
own="$folder/Zelk.\$\$\$.recovery-$second"
[ "$status" -eq 1 ] || fail "read-only window with unsaved text at SIGTERM: exit status $status"
[ -e "$save" ] && fail "the read-only window saved at closing"
[ -e "$lock" ] || fail "the read-only window removed the first one's lock"
grep -q 'NaCl' "$own" 2>/dev/null || fail "no recovery copy of its own: $(ls -a "$folder")"
[ "$(stat -c %a "$own")" = 600 ] || fail "its recovery copy has mode $(stat -c %a "$own")"
grep -qF "$(basename "$own")" "$work/second.log" || fail "standard error does not say where: $(cat "$work/second.log")"

# A third window told to quit leaves nothing.
start_zelk third; third=$started
question=$(find_window "Zelk: folder in use")
[ -n "$question" ] || fail "the third window did not ask"
focus "$question"
xdotool key Escape
wait_end "$third"
[ "$status" -eq 0 ] || fail "quitting at the question: exit status $status"
grep -q 'in use by another Zelk' "$work/third.log" || fail "no word on standard error"

kill -TERM "$first"; wait_end "$first"
[ "$status" -eq 0 ] || fail "first window: exit status $status"
[ "$(content "$save")" = $'H2O\r\n=  18.015\r\n\r\nx' ] || fail "saved $(content "$save")"
[ -e "$recovery" ] && fail "the recovery copy outlived a normal save"
[ -e "$lock" ] && fail "the lock outlived its window"

# The next window on the folder offers the read-only window's copy.
start_zelk offered; offered=$started
question=$(find_window "Zelk: recovery copy")
[ -n "$question" ] || fail "the read-only window's copy was not offered"
focus "$question"
xdotool key Return  # the default: restore
sleep 0.5
kill -TERM "$offered"; wait_end "$offered"
[ "$status" -eq 0 ] || fail "after restoring the read-only copy: exit status $status"
grep -q 'NaCl' "$save" || fail "the restored copy was not saved: $(content "$save")"
[ -e "$own" ] && fail "the read-only copy outlived the save of its text"

# 2. The X server dies a few seconds after the last key.
rm -f "$save"
start_zelk dying; dying=$started
win=$(find_window "Zelk $version")
[ -n "$win" ] || fail "no window"
type_line "$win" 'CuSO4'
xdotool type --delay 20 'H2'
sleep 3
xvfb_stop
wait_end "$dying"
grep -q 'X11 connection' "$work/dying.log" || fail "zelk did not lose its display: $(cat "$work/dying.log")"
want=$'CuSO4\r\n=  159.602\r\nH2'
[ "$(content "$recovery")" = "${want}x" ] || fail "recovery copy $(content "$recovery"), want $want"
[ -e "$save" ] && fail "a save file without a save"
[ -e "$lock" ] || fail "the dead window's lock is gone (nothing to take over)"

xvfb_start "$work" 2>&1 || fail "no second X server"
start_zelk after; after=$started
question=$(find_window "Zelk: recovery copy")
[ -n "$question" ] || fail "the recovery copy was not offered"
[ -z "$(timeout 1 xdotool search --onlyvisible --name 'Zelk: folder in use' 2>/dev/null)" ] ||
    fail "the dead window's lock was not taken over"
focus "$question"
xdotool key Return  # the default: restore
sleep 0.5
[ -e "$recovery" ] || fail "the copy went before the save"
kill -TERM "$after"; wait_end "$after"
[ "$status" -eq 0 ] || fail "after restoring: exit status $status"
[ "$(content "$save")" = "${want}"$'\r\nx' ] || fail "saved $(content "$save") after restoring"
[ -e "$recovery" ] && fail "the recovery copy outlived the save"

# 3. SIGTERM while the save file cannot be written.
rm -f "$save"; mkdir "$save"
start_zelk failing; failing=$started
win=$(find_window "Zelk $version")
[ -n "$win" ] || fail "no window"
type_line "$win" 'H2O'
sleep 0.3
kill -TERM "$failing"; wait_end "$failing"
[ "$status" -eq 1 ] || fail "a failed save at SIGTERM: exit status $status"
grep -q 'could not be saved to "Zelk.\$\$\$"' "$work/failing.log" || fail "no reason on standard error"
grep -q 'recovery copy' "$work/failing.log" || fail "standard error does not say where the text is"
[ "$(content "$recovery")" = $'H2O\r\n=  18.015\r\nx' ] || fail "recovery copy $(content "$recovery")"
[ -d "$save" ] || fail "the folder in the save file's place is gone"

# ... and the recovery copy cannot be written either.
rm -f "$recovery"; mkdir -p "$recovery/x"
start_zelk emergency; emergency=$started
win=$(find_window "Zelk $version")
[ -n "$win" ] || fail "no window"
type_line "$win" 'NaCl'
sleep 0.3
kill -TERM "$emergency"; wait_end "$emergency"
[ "$status" -eq 1 ] || fail "no copy in the folder at SIGTERM: exit status $status"
copy=$(ls "$XDG_STATE_HOME"/zelk/*.recovery 2>/dev/null | head -n1)
[ -n "$copy" ] || fail "no emergency copy: $(cat "$work/emergency.log")"
grep -qF "$copy" "$work/emergency.log" || fail "standard error does not name the emergency copy"
[ "$(content "$copy")" = $'NaCl\r\n=  58.44\r\nx' ] || fail "emergency copy $(content "$copy")"
[ "$(stat -c %a "$copy")" = 600 ] && [ "$(stat -c %a "$XDG_STATE_HOME/zelk")" = 700 ] ||
    fail "modes $(stat -c %a "$copy") $(stat -c %a "$XDG_STATE_HOME/zelk")"
rm -rf "$save" "$recovery"
start_zelk restored; restored=$started
question=$(find_window "Zelk: recovery copy")
[ -n "$question" ] || fail "the emergency copy was not offered"
focus "$question"
xdotool key Return  # restore
sleep 0.5
kill -TERM "$restored"; wait_end "$restored"
[ "$status" -eq 0 ] || fail "after restoring the emergency copy: exit status $status"
[ "$(content "$save")" = $'NaCl\r\n=  58.44\r\n\r\nx' ] || fail "saved $(content "$save")"
[ -e "$copy" ] && fail "the emergency copy outlived the save of its text"

# 4. A lock file that is a link pointing nowhere.
ln -s "$folder/nowhere" "$lock"
start_zelk falselock; falselock=$started
question=$(find_window "Zelk: the folder's lock holds no lock")
[ -n "$question" ] || fail "no question about the lock file: $(cat "$work/falselock.log")"
focus "$question"
xdotool key Return  # the default: take over
win=$(find_window "Zelk $version")
[ -n "$win" ] || fail "no window after taking the lock over"
xdotool getwindowname "$win" | grep -q 'read-only' && fail "the window opened read-only"
[ -f "$lock" ] && [ ! -L "$lock" ] || fail "the lock is not a lock file of its own"
[ -e "$folder/nowhere" ] && fail "the link's target was made"
grep -q 'symbolic link' "$work/falselock.log" || fail "standard error does not say what the lock file was"
kill -TERM "$falselock"; wait_end "$falselock"
[ "$status" -eq 0 ] || fail "after taking the lock over: exit status $status"
[ -e "$lock" ] && fail "the lock outlived its window"
echo "zelk safeguards under Xvfb: all checks passed"
