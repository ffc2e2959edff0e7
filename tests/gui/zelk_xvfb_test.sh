#!/usr/bin/env bash
# The real program in a real X server: typed formulas, a click on CLR and
# typing right after it, the element list window, and SIGTERM, which closes it
# the normal way so the console is saved; then CLR undone by Ctrl+Z.
. "$(dirname "$0")/../support/window_script.sh"

zelk_first_window
xdotool type --delay 20 'H2O'
xdotool key Return
xdotool type --delay 20 'CuSO4+5H2O'
xdotool key Return
sleep 0.5

# CLR: a real mouse click on the button (4280, 2720 twips at the start size).
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" $((4280 / 15 + 10)) $((2720 / 15 + 10)) click 1
for _ in $(seq 50); do [ -f "$work/folder/Zelk.\$\$\$" ] && break; sleep 0.1; done
want=$'H2O\r\n=  18.015\r\nCuSO4+5H2O\r\n=  249.677\r\n\r\n'
got=$(cat "$work/folder/Zelk.\$\$\$" 2>/dev/null; echo x); got=${got%x}
[ "$got" = "$want" ] || fail "CLR saved $(printf %q "$got"), want $(printf %q "$want")"

# The click left the keyboard focus in the console: typing goes on there
# (Space and Enter do not press CLR again). The element list window showing
# up proves that every key before it has been handled; then SIGTERM closes
# the program the normal way: the console is saved and both windows go.
xdotool type --delay 20 'NaCl'
xdotool key Return
xdotool type --delay 20 'data'
xdotool key Return
board=$(timeout 20 xdotool search --sync --onlyvisible --name "$(printf '\u767b\u9332')" 2>/dev/null | head -n1)
[ -n "$board" ] || fail "the element list window did not show"
kill -TERM "$zelk_pid"
zelk_wait_end 300 "still running after SIGTERM"
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/zelk.log")"
got=$(cat "$work/folder/Zelk.\$\$\$"; echo x); got=${got%x}
[ "$got" = $'NaCl\r\n=  58.44\r\ndata\r\n\r\n' ] || fail "closing saved $(printf %q "$got")"

# CLR undone: type lines, click CLR, Ctrl+Z, close with SIGTERM: the text is
# back in the save file. Without a window manager the list window may keep
# the focus, so a fresh start in another folder.
zelk_folder "$work/undo"
zelk_start "$work/undo" "$work/zelk2.log"
win=
for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --name "Zelk $version" 2>/dev/null); do
        [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$zelk_pid" ] && win=$w
    done
    [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || fail "no second window"
focus "$win"
xdotool type --delay 20 'H2O'
xdotool key Return
xdotool type --delay 20 'Ca(OH)2'
xdotool key Return
sleep 0.3
xdotool mousemove --window "$win" $((4280 / 15 + 10)) $((2720 / 15 + 10)) click 1
for _ in $(seq 50); do [ -f "$work/undo/Zelk.\$\$\$" ] && break; sleep 0.1; done
[ -f "$work/undo/Zelk.\$\$\$" ] || fail "the second CLR saved nothing"
xdotool key ctrl+z
# "data" and the list window again mark the keys as handled; the caret is
# at the end of the text put back.
xdotool type --delay 20 'data'
xdotool key Return
for _ in $(seq 200); do
    [ "$(xdotool search --onlyvisible --name "$(printf '\u767b\u9332')" 2>/dev/null | wc -l)" -ge 1 ] && break
    sleep 0.1
done
kill -TERM "$zelk_pid"
zelk_wait_end 300 "the second window still runs after SIGTERM"
[ "$status" -eq 0 ] || fail "second window: exit status $status: $(cat "$work/zelk2.log")"
got=$(cat "$work/undo/Zelk.\$\$\$"; echo x); got=${got%x}
want=$'H2O\r\n=  18.015\r\nCa(OH)2\r\n=  74.092\r\ndata\r\n\r\n'
[ "$got" = "$want" ] || fail "after CLR and Ctrl+Z closing saved $(printf %q "$got"), want $(printf %q "$want")"
echo "zelk under Xvfb: all checks passed"
