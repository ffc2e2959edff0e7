#!/usr/bin/env bash
# Takes the README's screenshots of the main window and of the element list
# window: starts the built program on a private X server in a scratch
# folder, types a few formulas and "data", and saves both windows as PNG.
# Then the same two windows under a dark desktop colour scheme, built by
# zelk_dark_screenshots with the Fusion style and a dark palette (no
# platform theme with a dark scheme is installed here to start the program
# itself under one): zelk-dark.png and board-dark.png.
#
#   tools/screenshots.sh [build folder] [output folder]
#
# Defaults: build/ and docs/screenshots/ of the source tree. Needs Xvfb and
# xdotool (scripts/setup.sh installs both).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=${2:-$root/docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)

cmake --build "$build" --target zelk zelk_grab_window zelk_dark_screenshots >/dev/null
grab=$build/packaging/zelk_grab_window

tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelk-shots-XXXXXX")
app_pid=
. "$root/tests/support/xvfb.sh"
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && wait "$app_pid" 2>/dev/null || true
  xvfb_stop
  rm -rf "$tmp"
}
trap cleanup EXIT

xvfb_start "$tmp" 1280x800x24
export QT_QPA_PLATFORM=xcb

# Waits for a visible window of exactly that title and prints its id.
find_window() {
  for _ in $(seq 60); do
    for w in $(xdotool search --onlyvisible --name "$2" 2>/dev/null || true); do
      if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ]; then
        echo "$w"
        return 0
      fi
    done
    sleep 0.5
  done
  echo "screenshots: no window titled '$1'" >&2
  return 1
}

mkdir "$tmp/folder"
mkdir -m 0700 "$tmp/runtime"
export XDG_RUNTIME_DIR=$tmp/runtime
cp "$root/MW.DAT" "$tmp/folder/"
env -u ZELK_DATA_DIR HOME="$tmp" XDG_DATA_HOME="$tmp/data" \
  "$build/app/zelk" --folder "$tmp/folder" >"$tmp/zelk.log" 2>&1 &
app_pid=$!

version=$("$build/app/zelk" --version | awk '{ print $NF }')
main=$(find_window "Orunoの分子量計算 Zelk $version" "Zelk")
xdotool windowmove "$main" 40 40
timeout 5 xdotool windowfocus --sync "$main" 2>/dev/null || true
for line in "CuSO4+5H2O" "Ca(OH)2" "*2"; do
  xdotool type --window "$main" --delay 20 "$line"
  xdotool key --window "$main" Return
done
sleep 1
"$grab" "$main" "$out/zelk.png"

xdotool type --window "$main" --delay 20 "data"
xdotool key --window "$main" Return
board=$(find_window "登録データ" ".")
# Beside the main window, so that neither hides the other.
xdotool windowmove "$board" 560 40
sleep 1
"$grab" "$board" "$out/board.png"
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=

mkdir "$tmp/dark"
cp "$root/MW.DAT" "$tmp/dark/"
(cd "$tmp/dark" && env -u ZELK_DATA_DIR HOME="$tmp" XDG_DATA_HOME="$tmp/data" \
  "$build/packaging/zelk_dark_screenshots" "$out") >"$tmp/dark.log" 2>&1 ||
  { echo "screenshots: the dark-scheme run failed:" >&2; cat "$tmp/dark.log" >&2; exit 1; }
echo "screenshots: $out/zelk.png $out/board.png $out/zelk-dark.png $out/board-dark.png"
