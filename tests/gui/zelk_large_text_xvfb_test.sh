#!/usr/bin/env bash
# The real program in a real X server: SIGTERM while a big Resume is going in
# stepwise is served at once, and the console saved is the one before the
# Resume (the file that was being resumed stays as the backup). A save file
# with a line longer than the console takes is refused: SIGTERM after it
# saves the console as it was and keeps that file, byte for byte, as the
# backup. A drag of the console's text whose drop would make a line longer
# than that is refused, and the text stays where it was; a drag whose removal
# would make one copies only, to another program and within the console;
# other drags move, to another program too.
. "$(dirname "$0")/../support/window_script.sh"
drop_target=$4  # the other program (tests/gui/drop_target.cpp)
# processor time of the process so far, in clock ticks
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

zelk_first_window
xdotool type --delay 20 'NaCl'
xdotool key Return
sleep 0.5

# A save file of 80 MB in lines of 80 characters: its Resume takes seconds.
awk 'BEGIN { l = sprintf("%78s", ""); gsub(/ /, "H", l); for (i = 0; i < 1000000; i++) printf "%s\r\n", l }' \
    >"$work/big"
cp "$work/big" "$work/folder/Zelk.\$\$\$"

# Resume: a real click on the button (3330, 2720 twips at the start size).
xdotool mousemove --window "$win" $((3330 / 15 + 20)) $((2720 / 15 + 10)) click 1
# The load is under way once the program has used the processor for a
# twentieth of a second since the click (waited for, so a busy machine only
# makes it slower; the Resume itself takes seconds).
before=$(cpu "$zelk_pid"); after=$before
for _ in $(seq 100); do
  after=$(cpu "$zelk_pid")
  [ $((after - before)) -ge 5 ] && break
  sleep 0.05
done
[ $((after - before)) -ge 5 ] || fail "no Resume under way (processor time $before -> $after ticks)"
start=$(date +%s%N)
kill -TERM "$zelk_pid"
zelk_wait_end 300 "still running 30 s after SIGTERM during a Resume"
end=$(date +%s%N)
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/zelk.log")"
got=$(cat "$work/folder/Zelk.\$\$\$"; echo x); got=${got%x}
[ "$got" = $'NaCl\r\n=  58.44\r\n\r\n' ] || fail "SIGTERM saved $(head -c 200 "$work/folder/Zelk.\$\$\$" | od -c | head -n 3)"
cmp -s "$work/big" "$work/folder/Zelk.\$\$\$.bak" || fail "the resumed file was not kept as the backup"
echo "SIGTERM during a Resume of 80 MB: ended after $(( (end - start) / 1000000 )) ms"

# One line of 7,000,000 characters, more than the 6,000,000 a console line
# can be.
awk 'BEGIN { l = sprintf("%1000s", ""); gsub(/ /, "H", l); printf "H2O\r\n"; for (i = 0; i < 7000; i++) printf "%s", l }' \
    >"$work/long"
cp "$work/long" "$work/folder/Zelk.\$\$\$"
rm -f "$work/folder/Zelk.\$\$\$.bak"
zelk_start "$work/folder" "$work/zelk.log"
win=$(zelk_window)
[ -n "$win" ] || fail "no window for the long line"
focus "$win"
xdotool type --delay 20 'KCl'
xdotool mousemove --window "$win" $((3330 / 15 + 20)) $((2720 / 15 + 10)) click 1
sleep 2  # a Resume of it, were it taken, would be in by now
kill -TERM "$zelk_pid"
zelk_wait_end 300 "still running 30 s after SIGTERM after a refused Resume"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/zelk.log")"
got=$(cat "$work/folder/Zelk.\$\$\$"; echo x); got=${got%x}
[ "$got" = $'KCl\r\n' ] || fail "SIGTERM after the refused Resume saved $(head -c 200 "$work/folder/Zelk.\$\$\$" | od -c | head -n 3)"
cmp -s "$work/long" "$work/folder/Zelk.\$\$\$.bak" || fail "the refused save file was not kept as the backup"
# Drags of the console's text, within it and to another program
# ($drop_target, a window at (400, 0) that takes a drop as a move where the
# drag offers one). Lines of the console at the top (Ctrl+Home), each its
# own row: "NaCl", ten O's, then 6,000,000 H's (at the limit). A click on a
# row's middle is at 1 + 4 + 22 * (row + 0.5) pixels, within the row for row
# heights of 18 to 27.
longest() { awk 'BEGIN { l = sprintf("%1000s", ""); gsub(/ /, "H", l); for (i = 0; i < 6000; i++) printf "%s", l }'; }
{ printf 'NaCl\r\nOOOOOOOOOO\r\n'; longest; } >"$work/folder/Zelk.\$\$\$"
zelk_start "$work/folder" "$work/zelk.log"
win=$(zelk_window)
[ -n "$win" ] || fail "no window for the drag"
"$drop_target" >"$work/target.log" 2>"$work/target.err" &
pids+=($!)
target=$(xdotool search --sync --onlyvisible --name '^drop target$' 2>/dev/null | head -n1)
[ -n "$target" ] || fail "no drop target window"
# A second one at (400, 250) takes every drop as a move, also a copy.
"$drop_target" --always-move >"$work/forcing.log" 2>"$work/forcing.err" &
pids+=($!)
forcing=$(xdotool search --sync --onlyvisible --name '^forcing drop target$' 2>/dev/null | head -n1)
[ -n "$forcing" ] || fail "no forcing drop target window"
focus "$win"
# settle: waits (up to 60 s) until the program has used no processor time
# for half a second, so that what it was doing (a Resume, a drop) is done,
# however loaded the machine is.
settle() {
  local i last now
  last=$(cpu "$zelk_pid")
  for i in $(seq 120); do
    sleep 0.5
    now=$(cpu "$zelk_pid")
    [ "$now" = "$last" ] && return 0
    last=$now
  done
}
xdotool mousemove --window "$win" $((3330 / 15 + 20)) $((2720 / 15 + 10)) click 1
sleep 1
settle
windows() { xdotool search --onlyvisible --name "Zelk $version" 2>/dev/null | wc -l; }
# windows_become N: waits (up to 20 s) for the program to show N windows.
windows_become() {
  local i
  for i in $(seq 100); do
    [ "$(windows)" -eq "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
# drag X Y TO_WINDOW TO_X TO_Y: a press at X Y of the console's window,
# moves past the drag distance, a release at TO_X TO_Y of TO_WINDOW.
drag() {
  xdotool mousemove --window "$win" "$1" "$2" sleep 0.2 mousedown 1 sleep 0.2 \
    mousemove --window "$win" $(($1 + 15)) "$2" sleep 0.2 mousemove --window "$3" "$4" "$5" sleep 0.2 \
    mousemove --window "$3" $(($4 + 1)) "$5" sleep 0.3 mouseup 1
  sleep 0.5
  settle
}
# message WHAT: one message came (a second window named as the program's),
# and it is closed.
message() {
  windows_become 2 || fail "no message after $1"
  box=$(xdotool search --onlyvisible --name "Zelk $version" | grep -vx "$win" | head -n1)
  focus "$box"
  xdotool key Return
  windows_become 1 || fail "the message after $1 did not close"
  focus "$win"
}
[ "$(windows)" -eq 1 ] || fail "a message before the drags"
# The O's, dragged into the H's: the drop would make their line 6,000,010
# characters long, so it is refused, with a message, and the text stays.
xdotool key ctrl+Home Down Home shift+End
sleep 0.3
drag 21 38 "$win" 200 60
message "the refused drop"
# The last three O's, the line break and the first three H's: their removal
# would join the rest into a line of 6,000,004, so the drag copies only.
# Dragged from the H's to the other program, which gets a copy; the console
# keeps its text and says that the drag copied.
select_across() {
  xdotool key ctrl+Home Down End Left Left Left shift+Right shift+Right shift+Right shift+Right shift+Right \
    shift+Right shift+Right
  sleep 0.3
}
select_across
drag 21 60 "$target" 100 100
message "the drag that copied to another program"
# The same to the program that takes it as a move all the same: the
# console keeps its text.
select_across
drag 21 60 "$forcing" 100 100
message "the drag that copied to a program that took it as a move"
# The same dragged to the end of "NaCl": a copy too.
select_across
drag 21 60 "$win" 200 16
message "the drag that copied within the console"
# "N" dragged to the other program, as a move: it leaves the console.
xdotool key ctrl+Home shift+Right
sleep 0.3
drag 10 16 "$target" 100 100
# "a" dragged to the end of the O's, now the third line.
xdotool key ctrl+Home shift+Right
sleep 0.3
drag 10 16 "$win" 250 60
[ "$(windows)" -eq 1 ] || fail "a message after the moves"
printf 'copy OOO\\nHHH\nmove N\n' >"$work/taken"
cmp -s "$work/taken" "$work/target.log" || fail "the other program took $(cat "$work/target.log" "$work/target.err")"
printf 'move OOO\\nHHH\n' >"$work/forced"
cmp -s "$work/forced" "$work/forcing.log" ||
  fail "the forcing program took $(cat "$work/forcing.log" "$work/forcing.err")"
kill -TERM "$zelk_pid"
zelk_wait_end 300 "still running 30 s after SIGTERM after the drags"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/zelk.log")"
{ printf 'ClOOO\r\nHHH\r\nOOOOOOOOOOa\r\n'; longest; printf '\r\n'; } >"$work/moved"
cmp -s "$work/moved" "$work/folder/Zelk.\$\$\$" ||
  fail "after the drags the console was $(head -c 40 "$work/folder/Zelk.\$\$\$" | od -c | head -n 3)"
echo "zelk large text under Xvfb: all checks passed"
