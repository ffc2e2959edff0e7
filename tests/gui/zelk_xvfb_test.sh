#!/usr/bin/env bash
# The real program in a real X server: typed formulas, a click on CLR, the
# element list window, and SIGTERM, which closes it the normal way so the
# console is saved.
set -u
zelk=$1
data=$2
version=$3
work=$(mktemp -d)
zelk_pid=
. "$(dirname "$0")/../support/xvfb.sh"
cleanup() {
    [ -n "$zelk_pid" ] && kill "$zelk_pid" 2>/dev/null
    xvfb_stop
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A private X server on a free display.
xvfb_start "$work" 2>&1 || fail "no X server"
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"

mkdir "$work/folder"
cp "$data/MW.DAT" "$work/folder/"
(cd "$work/folder" && exec "$zelk") >"$work/zelk.log" 2>&1 &
zelk_pid=$!

win=$(xdotool search --sync --onlyvisible --name "Zelk $version" 2>/dev/null | head -n1)
[ -n "$win" ] || fail "no window"
# Without a window manager the window is focused by hand.
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
sleep 0.3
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

# The click gave the button the focus: click into the console again, type a
# formula and "data". The element list window showing up proves that every
# key before it has been handled; then SIGTERM closes the program the normal
# way: the console is saved and both windows go.
xdotool mousemove --window "$win" 100 50 click 1
xdotool type --delay 20 'NaCl'
xdotool key Return
xdotool type --delay 20 'data'
xdotool key Return
board=$(timeout 20 xdotool search --sync --onlyvisible --name "$(printf '\u767b\u9332')" 2>/dev/null | head -n1)
[ -n "$board" ] || fail "the element list window did not show"
kill -TERM "$zelk_pid"
for _ in $(seq 100); do kill -0 "$zelk_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$zelk_pid" 2>/dev/null && fail "still running after SIGTERM"
wait "$zelk_pid"; status=$?; zelk_pid=
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$work/zelk.log")"
got=$(cat "$work/folder/Zelk.\$\$\$"; echo x); got=${got%x}
[ "$got" = $'NaCl\r\n=  58.44\r\ndata\r\n\r\n' ] || fail "closing saved $(printf %q "$got")"
echo "zelk under Xvfb: all checks passed"
