#!/usr/bin/env bash
# The program at start-up, as a plain process:
# - --help, --version and a wrong command line are answered without any
#   display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM), a usage
#   error with status 2 also where there is a display; the toolkit's own
#   options are known by name;
# - a command line for a window without any display says so in one line,
#   naming zelk-cli, and ends with status 1, touching no folder;
# - a working folder that cannot be used is told on standard error and in a
#   message box (on a private X server), which the user closes with Enter;
#   the program then ends with status 1 and no window of its own.
#
#   startup_test.sh <zelk program> <version>
set -euo pipefail

zelk=${1:?usage: startup_test.sh <zelk program> <version>}
version=${2:?usage: startup_test.sh <zelk program> <version>}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelk-startup-XXXXXX")
. "$(dirname "$0")/../support/app_run.sh"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the program with no display of any kind; sets out, err and status.
headless() {
  set +e
  (cd "$tmp" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$zelk" "$@") >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
}

# --- answered without a display ------------------------------------------------
for option in --help -h; do
  headless "$option"
  [ "$status" -eq 0 ] || fail "zelk $option ended with status $status: $err"
  [ -z "$err" ] || fail "zelk $option wrote to standard error: $err"
  [[ "$out" == "Usage: $zelk [options]"$'\n'"Formula weight calculator"* ]] || fail "zelk $option printed: $out"
  for line in "-h, --help" "--help-all" "-v, --version" "--folder <DIR>" "Work in DIR: read MW.DAT and keep Zelk.\$\$\$ there." \
    "--user-folder" "Work in the per-user data folder" "--home-page <URL>" "The address the \"web\" command shows."; do
    grep -qF -- "$line" <<<"$out" || fail "zelk $option does not list '$line': $out"
  done
done
for option in --version -v; do
  headless "$option"
  [ "$status" -eq 0 ] || fail "zelk $option ended with status $status: $err"
  [ "$out" = "zelk $version" ] || fail "zelk $option printed: $out"
  [ -z "$err" ] || fail "zelk $option wrote to standard error: $err"
done
headless stray
[ "$status" -eq 2 ] || fail "zelk stray ended with status $status"
[ "$err" = 'zelk: unexpected argument "stray"' ] || fail "zelk stray told: $err"
headless --folder "$tmp/a" --user-folder
[ "$status" -eq 2 ] || fail "zelk --folder --user-folder ended with status $status"
[ "$err" = "zelk: --folder and --user-folder cannot be used together" ] || fail "told: $err"
# Every usage error: status 2 and one line, before the toolkit starts. The
# toolkit's own options (here -platform, --reverse, -style=) are taken off
# first, so only the unknown one is named.
usage_errors=(
  "--folder|zelk: Missing value after '--folder'."
  "--bogus|zelk: Unknown option 'bogus'."
  "--folder $tmp/named --bogus|zelk: Unknown option 'bogus'."
  "-platform offscreen --reverse -style=Fusion --bogus|zelk: Unknown option 'bogus'."
  "-platform=offscreen|zelk: Unknown option 'platform'."
  "-bogus|zelk: Unknown option 'bogus'."
  "-platform|zelk: Missing value after '-platform'."
  "--folder $tmp/named -style|zelk: Missing value after '-style'."
  "-reverse stray|zelk: unexpected argument \"stray\""
)
for row in "${usage_errors[@]}"; do
  args=${row%%|*}
  want=${row#*|}
  # shellcheck disable=SC2086  # the words of $args
  headless $args
  [ "$status" -eq 2 ] || fail "zelk $args ended with status $status: $err"
  [ "$err" = "$want" ] || fail "zelk $args told: $err"
  [ -z "$out" ] || fail "zelk $args printed: $out"
done
[ -z "$(ls -A "$tmp" | grep -v -x -e out -e err)" ] || fail "the program left files: $(ls -A "$tmp")"

# The toolkit's options are the toolkit's: with them the program's own
# answers come as before.
headless -style=Fusion --reverse --help
[ "$status" -eq 0 ] && [[ "$out" == "Usage: $zelk [options]"* ]] || fail "zelk -style=Fusion --reverse --help: $status, $out $err"
# --help-all lists them, which only the toolkit can: without a display it
# starts on a platform that needs none.
headless --help-all
[ "$status" -eq 0 ] || fail "zelk --help-all ended with status $status: $err"
for line in "--folder <DIR>" "--platform <platformName[:options]>" "--reverse"; do
  grep -qF -- "$line" <<<"$out" || fail "zelk --help-all does not list '$line': $out"
done

# A command line for a window, with no display (also with the variables set
# but empty): one line naming zelk-cli, status 1, and neither the working
# folder nor the one named is touched (no lock file, no folder made).
no_display="zelk: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); zelk-cli evaluates formulas without one"
for args in "" "--folder $tmp/named" "--user-folder" "--folder /nonexistent/zelk"; do
  for empty in "" "DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM="; do
    set +e
    # shellcheck disable=SC2086  # the words of $args and $empty
    (cd "$tmp" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$tmp/home" XDG_DATA_HOME= $empty \
      "$zelk" $args) >"$tmp/out" 2>"$tmp/err"
    status=$?
    set -e
    [ "$status" -eq 1 ] || fail "zelk $args without a display ($empty) ended with status $status: $(cat "$tmp/err")"
    [ "$(cat "$tmp/err")" = "$no_display" ] || fail "zelk $args without a display told: $(cat "$tmp/err")"
    [ ! -s "$tmp/out" ] || fail "zelk $args without a display printed: $(cat "$tmp/out")"
    [ -z "$(ls -A "$tmp" | grep -v -x -e out -e err)" ] || fail "zelk $args without a display left: $(ls -A "$tmp")"
  done
done

# --- a folder that cannot be used, on a private X server -------------------------
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done
xvfb_start "$tmp" || fail "Xvfb did not start"
display=$DISPLAY  # also for xdotool
mkdir -m 700 "$tmp/runtime"
printf 'a file\n' >"$tmp/plain"  # no folder can be made below a file, not even by root

# Starts the program with the given environment words and options, waits for
# its message box, checks that it is the only window, presses Enter in it.
expect_box() {
  local what=$1 want=$2
  shift 2
  (cd "$tmp" && exec env -u ZELK_DATA_DIR -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    XDG_RUNTIME_DIR="$tmp/runtime" "$@") >"$tmp/box.out" 2>"$tmp/box.err" &
  app_pid=$!
  local box=
  for _ in $(seq 60); do
    kill -0 "$app_pid" 2>/dev/null || fail "$what: the program ended without a message box: $(cat "$tmp/box.err")"
    box=$(timeout 5 xdotool search --onlyvisible --name '^Zelk$' 2>/dev/null | head -n1 || true)
    [ -n "$box" ] && break
    sleep 0.5
  done
  [ -n "$box" ] || fail "$what: no message box titled 'Zelk' within 30 seconds"
  local own
  own=$(timeout 5 xdotool search --onlyvisible --name "Zelk $version" 2>/dev/null || true)
  [ -z "$own" ] || fail "$what: the main window showed despite the fault"
  grep -qF "zelk: $want" "$tmp/box.err" || fail "$what: standard error lacks 'zelk: $want': $(cat "$tmp/box.err")"
  # No window manager runs here: focus the box by hand, then press Enter.
  timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box" 2>/dev/null || true
  xdotool key Return
  app_wait_end 100
  local code=$app_status
  [ -n "$code" ] || fail "$what: Enter did not close the box and end the program"
  app_pid=
  [ "$code" -eq 1 ] || fail "$what: status $code after the box, want 1"
  echo "$what: box shown, status 1"
}

# With a display a usage error is the same: status 2, before any window.
for args in "--bogus" "--folder" "-platform xcb stray"; do
  set +e
  # shellcheck disable=SC2086  # the words of $args
  (cd "$tmp" && env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/runtime" \
    timeout 20 "$zelk" $args) >"$tmp/out" 2>"$tmp/err"
  status=$?
  set -e
  [ "$status" -eq 2 ] || fail "zelk $args with a display ended with status $status: $(cat "$tmp/err")"
  [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "zelk $args with a display told: $(cat "$tmp/err")"
done

expect_box "--folder below a file" "the folder given with --folder cannot be used: \"$tmp/plain\" exists and is not a folder" \
  "$zelk" --folder "$tmp/plain/zelk"
expect_box "--user-folder below a file" "the per-user folder cannot be used: \"$tmp/plain\" exists and is not a folder" \
  XDG_DATA_HOME="$tmp/plain/data" "$zelk" --user-folder
# A display named by the toolkit's option alone is a display.
expect_box "-display without DISPLAY" "the folder given with --folder cannot be used: \"$tmp/plain\" exists and is not a folder" \
  DISPLAY= QT_QPA_PLATFORM= "$zelk" -display "$display" --folder "$tmp/plain/zelk"
echo "start-up: ok"
