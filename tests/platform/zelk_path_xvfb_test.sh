#!/usr/bin/env bash
# The real program in a real X server, its PATH holding "." before a folder
# of trusted programs: "web", "help" (and F1), "calc" and "edit" start the
# trusted xdg-open, calculator and editor, never the ones planted in the
# working folder, and the programs started see no relative PATH entry.
. "$(dirname "$0")/../support/window_script.sh"

xvfb_start "$work" 2>&1 || fail "no X server"
window_session
zelk_folder "$work/folder"
mkdir "$work/bin"
# Each program writes its name, its first argument and its PATH into a file
# of its own in $work/ran.
mkdir "$work/ran"
plant() {
    printf '#!/bin/sh\nprintf "%%s\\n%%s\\n%%s\\n" "%s" "$1" "$PATH" > "%s/ran/%s-$$"\n' "$2" "$work" "$2" >"$1"
    chmod +x "$1"
}
for p in xdg-open gnome-calculator gnome-text-editor; do
    plant "$work/folder/$p" "planted-$p"
    plant "$work/bin/$p" "trusted-$p"
done
: >"$work/folder/Zelk.chm"
unset ZELK_CALC ZELK_EDITOR XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID BROWSER
export ZELK_HOME_PAGE=https://example.org/
(cd "$work/folder" && PATH=".:$work/bin::bin:/usr/bin:/bin" exec "$zelk") >"$work/zelk.log" 2>&1 &
zelk_pid=$!
win=$(zelk_window)
[ -n "$win" ] || fail "no window: $(cat "$work/zelk.log")"
focus "$win"

ran() { ls "$work/ran" | grep -c "^$1-" || true; }
await() {  # NAME COUNT: waits for COUNT runs of NAME
    for _ in $(seq 100); do [ "$(ran "$1")" -ge "$2" ] && return 0; sleep 0.1; done
    fail "$1 ran $(ran "$1") times, want $2: $(cat "$work/zelk.log")"
}
for word in web help calc 'edit notes.txt'; do
    xdotool type --delay 20 "$word"
    xdotool key Return
done
await trusted-xdg-open 2
await trusted-gnome-calculator 1
await trusted-gnome-text-editor 1
xdotool key F1
await trusted-xdg-open 3
sleep 0.5
planted=$(ls "$work/ran" | grep -c '^planted-' || true)
[ "$planted" -eq 0 ] || fail "a planted program ran: $(ls "$work/ran")"
grep -qx "https://example.org/" "$work"/ran/trusted-xdg-open-* || fail "web: $(cat "$work"/ran/trusted-xdg-open-*)"
grep -q "Zelk.chm" "$work"/ran/trusted-xdg-open-* || fail "help: $(cat "$work"/ran/trusted-xdg-open-*)"
grep -qx "notes.txt" "$work"/ran/trusted-gnome-text-editor-* || fail "edit: $(cat "$work"/ran/trusted-gnome-text-editor-*)"
# Every program started saw only absolute folders on its PATH.
for f in "$work"/ran/*; do
    path=$(sed -n 3p "$f")
    [ "$path" = "$work/bin:/usr/bin:/bin" ] || fail "$(sed -n 1p "$f") ran with PATH=$path"
done
kill -TERM "$zelk_pid"
zelk_wait_end 300 "still running after SIGTERM"
echo "zelk's PATH under Xvfb: all checks passed"
