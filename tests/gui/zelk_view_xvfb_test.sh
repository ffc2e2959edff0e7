#!/usr/bin/env bash
# The real program in a real X server with a window manager (openbox), where
# windows are placed, raised and focused as on a desktop:
#  1. sixteen formulas typed: after each Enter the console's pixels show the
#     new result line whole and an empty input line below it;
#  2. F3 opens the composition window and F3 again raises it, and neither
#     takes the keyboard focus from the console: the next formula typed is
#     the console's;
#  3. a button reached with Tab hands a typed formula, and the focus, to the
#     console: the formula and its Enter are the console's, not the button's;
#  4. F1 opens the help window in the middle of the screen, wholly on it.
# Called as SCRIPT ZELK DATA VERSION PICTURE [SHOTS]: PICTURE is the program
# that takes a window's picture (window_picture.cpp); with SHOTS, a folder,
# the pictures of the window after the sixteen formulas and with the
# composition window open are kept there.
. "$(dirname "$0")/../support/window_script.sh"
take_picture=$4
shots=${5:-}
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "== $f"; cat "$f"; done; exit 1; }

command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup.sh installs it)"
xvfb_start "$work" 2>&1 || fail "no X server"
window_session
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "openbox did not start"

zelk_folder "$work/folder"
zelk_start "$work/folder" "$work/zelk.log"
win=$(zelk_window)
[ -n "$win" ] || fail "no window"
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.5

# The window's picture as a PPM file.
picture() { "$take_picture" "$win" "$1" 2>>"$work/picture.log" || fail "no picture of the window"; }

# Reads a picture of the window: the console's page is its light yellow
# (255, 255, 192) area; its text rows are the rows with at least two dark
# pixels (the caret is one pixel wide); rows of text close together are one
# line. Prints "ok" when the lowest line of text ends at least one line's
# pitch above the page's foot (the empty input line fits below it) and no
# text touches the foot; otherwise what it found.
check_view() {
    python3 - "$1" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
# Binary PPM: "P6", width, height, maxval, then the pixels.
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    start = at
    while not data[at:at + 1].isspace():
        at += 1
    fields.append(data[start:at])
at += 1
width, height = int(fields[1]), int(fields[2])
pix = data[at:]
def rgb(x, y):
    i = 3 * (y * width + x)
    return pix[i], pix[i + 1], pix[i + 2]
page = [(x, y) for y in range(height) for x in range(width) if rgb(x, y) == (255, 255, 192)]
if not page:
    print("no console page in the picture"); sys.exit()
left = min(x for x, _ in page); right = max(x for x, _ in page)
top = min(y for _, y in page); bottom = max(y for _, y in page)
def dark(x, y):
    r, g, b = rgb(x, y)
    return r + g + b < 3 * 128
rows = [y for y in range(top, bottom + 1) if sum(dark(x, y) for x in range(left, right + 1)) >= 2]
if not rows:
    print("no text on the page"); sys.exit()
lines = [[rows[0], rows[0]]]
for y in rows[1:]:
    if y - lines[-1][1] <= 2:
        lines[-1][1] = y
    else:
        lines.append([y, y])
tops = [a for a, _ in lines]
steps = sorted(b - a for a, b in zip(tops, tops[1:]))
pitch = steps[len(steps) // 2] if steps else 0
gap = bottom - lines[-1][1]
if len(lines) >= 2 and gap >= pitch and lines[-1][1] < bottom - 1:
    print("ok")
else:
    print("lines %s pitch %d page %d..%d gap below the last line %d" % (lines[-3:], pitch, top, bottom, gap))
EOF
}

# 1. Sixteen formulas, one of them faulty: its message strip takes part of
# the console's height.
formulas=(H2O NaCl CO2 CH4 C2H6O C6H12O6 NH3 H2SO4 HNO3 Xx2 KCl CaCO3 NaOH C2H4O2 CuSO4+5H2O Fe2O3)
n=0
for f in "${formulas[@]}"; do
    xdotool type --delay 15 "$f"
    xdotool key Return
    n=$((n + 1))
    sleep 0.4
    picture "$work/view.ppm"
    verdict=$(check_view "$work/view.ppm")
    [ "$verdict" = ok ] || fail "after Enter $n ($f): $verdict"
done
[ -n "$shots" ] && picture "$shots/console-in-view-after-16-formulas.png"

# 2. F3 opens the composition window without taking the focus; F3 again
# raises it the same way.
xdotool key F3
comp=$(timeout 20 xdotool search --sync --onlyvisible --name '^Composition$' 2>/dev/null | head -n1)
[ -n "$comp" ] || fail "F3 showed no composition window"
sleep 0.5
[ "$(xdotool getactivewindow)" = "$win" ] || fail "the composition window took the focus from the console"
if [ -n "$shots" ]; then
    "$take_picture" 0 "$shots/composition-opened-by-f3-console-keeps-focus.png"
fi
xdotool type --delay 15 'KBr'
xdotool key Return
xdotool windowactivate --sync "$win" 2>/dev/null  # the console's window in front of it
sleep 0.3
xdotool key F3
sleep 0.5
[ "$(xdotool getactivewindow)" = "$win" ] || fail "F3 again took the focus from the console"
xdotool type --delay 15 'LiF'
xdotool key Return

# 3. Tab reaches CLR; a formula typed there goes to the console, Enter with it.
xdotool key Tab
sleep 0.2
xdotool type --delay 15 'MgO'
xdotool key Return
sleep 0.3

# 4. F1 opens the program's own help window (the folder holds no help file)
# in the middle of the screen, wholly on it, frame and title bar included.
xdotool key F1
help=$(timeout 20 xdotool search --sync --onlyvisible --name 'Zelk Help' 2>/dev/null | head -n1)
[ -n "$help" ] || fail "F1 showed no help window"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$help")"  # X Y WIDTH HEIGHT of the client area
frame=$(xprop -id "$help" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9, ]*$' | tr -d ' ')
IFS=, read -r fl fr ft fb <<<"${frame:-0,0,0,0}"
left=$((X - fl)); top=$((Y - ft)); right=$((X + WIDTH + fr)); bottom=$((Y + HEIGHT + fb))
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le 1024 ] && [ "$bottom" -le 768 ] ||
    fail "the help window's frame $left,$top..$right,$bottom is not within the 1024x768 screen"
centre_x=$(((left + right) / 2)); centre_y=$(((top + bottom) / 2))
[ "${centre_x#-}" -ge 492 ] && [ "$centre_x" -le 532 ] && [ "$centre_y" -ge 364 ] && [ "$centre_y" -le 404 ] ||
    fail "the help window's middle is at $centre_x,$centre_y, not near the screen's 512,384"
[ -n "$shots" ] && "$take_picture" 0 "$shots/help-window-centred-on-the-screen.png"
xdotool key Escape
sleep 0.3

kill -TERM "$zelk_pid"
zelk_wait_end 300 "still running after SIGTERM"
[ "$status" -eq 0 ] || fail "exit status $status"
got=$(cat "$work/folder/Zelk.\$\$\$"; echo x); got=${got%x}
want=$'KBr\r\n=  119.002\r\nLiF\r\n=  25.938\r\nMgO\r\n=  40.304\r\n\r\n'
[ "${got: -${#want}}" = "$want" ] || fail "the console ends $(printf %q "${got: -80}"), want $(printf %q "$want")"
echo "zelk under Xvfb with a window manager: all checks passed"
