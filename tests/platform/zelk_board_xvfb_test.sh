#!/usr/bin/env bash
# The real program in a real X server with the longest table a data file can
# give (200 symbols of 4096 characters): "data" shows the element list, and
# SIGTERM with the list open ends the program the normal way, the console
# saved. The times are printed, not judged.
. "$(dirname "$0")/../support/window_script.sh"

xvfb_start "$work" 2>&1 || fail "no X server"
window_session
mkdir "$work/folder"
symbol=$(head -c 4095 /dev/zero | tr '\0' W)
for i in $(seq 100 299); do printf '%s%s,%s,1.5\r\n' "$symbol" "${i:2:1}" "$i"; done >"$work/folder/MW.DAT"
zelk_start "$work/folder" "$work/zelk.log"
win=$(zelk_window)
[ -n "$win" ] || fail "no window: $(cat "$work/zelk.log")"
focus "$win"
xdotool type --delay 20 'data'
start=$(date +%s%N)
xdotool key Return
board=$(timeout 30 xdotool search --sync --onlyvisible --name "$(printf '\u767b\u9332')" 2>/dev/null | head -n1)
shown=$(date +%s%N)
[ -n "$board" ] || fail "the element list window did not show"
sleep 0.5
term=$(date +%s%N)
kill -TERM "$zelk_pid"
zelk_wait_end 300 "still running after SIGTERM"
ended=$(date +%s%N)
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/zelk.log")"
got=$(cat "$work/folder/Zelk.\$\$\$"; echo x); got=${got%x}
[ "$got" = $'data\r\n\r\n' ] || fail "closing saved $(printf %q "$got")"
echo "data showed the list in $(( (shown - start) / 1000000 )) ms; SIGTERM ended it in $(( (ended - term) / 1000000 )) ms"
echo "zelk's element list under Xvfb: all checks passed"
