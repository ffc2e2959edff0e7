#!/usr/bin/env bash
# Installs a finished build tree into a temporary prefix, validates the
# copyright file, the manual pages, the desktop entry and the metainfo,
# checks that the installed zelk-cli finds its element data file, then starts the installed program the way a
# desktop menu does — through the entry's Exec line — on a private X server,
# with a fresh home folder. It types a formula into the window, ends the
# program with SIGTERM and checks what the program left in the user's folder.
#
#   install_test.sh <build folder> <version>
set -euo pipefail

build=$(cd "${1:?usage: install_test.sh <build folder> <version>}" && pwd)
version=${2:?usage: install_test.sh <build folder> <version>}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zelk-install-XXXXXX")
. "$source_dir/tests/support/app_run.sh"

fail() {
  echo "FAIL: $*" >&2
  for log in "$tmp"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; cat "$log" >&2; }
  done
  exit 1
}

for tool in desktop-file-validate appstreamcli Xvfb xdotool xprop file; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

# --- the layout --------------------------------------------------------------
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || fail "cmake --install failed"

app_id=org.zelkcalc.Zelk
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
for f in bin/zelk bin/zelk-cli; do
  [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
for f in share/zelk/MW.DAT share/zelk/zelk-help.html share/doc/zelk/copyright "${desktop#"$prefix/"}" "${metainfo#"$prefix/"}"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
cmp "$prefix/share/zelk/MW.DAT" "$source_dir/MW.DAT" || fail "the installed MW.DAT differs from the shipped one"
for n in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${n}x${n}/apps/zelk.png
  [ -f "$png" ] || fail "no ${n}x${n} icon"
  # The size in the folder name must be the picture's own.
  file -b "$png" | grep -q "^PNG image data, $n x $n," || fail "$png is not a $n x $n PNG: $(file -b "$png")"
done
svg=$prefix/share/icons/hicolor/scalable/apps/zelk.svg
[ -f "$svg" ] || fail "no scalable icon"
grep -q "<svg" "$svg" || fail "$svg is not an SVG picture"

# The manual pages, compressed as Debian wants them (gzip -9n: no name, no
# time stamp), which man shows without a warning.
for page in zelk zelk-cli; do
  man1=$prefix/share/man/man1/$page.1.gz
  [ -f "$man1" ] || fail "share/man/man1/$page.1.gz is not installed"
  zcat "$man1" | cmp - "$source_dir/docs/man/$page.1" || fail "$page.1.gz does not hold docs/man/$page.1"
  gzip -9nc "$source_dir/docs/man/$page.1" | cmp - "$man1" || fail "$page.1.gz is not compressed with gzip -9n"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$man1" >"$tmp/man-$page.log" 2>"$tmp/man-$page-warnings.log" ||
    fail "man -l $page.1.gz failed"
  [ ! -s "$tmp/man-$page-warnings.log" ] || fail "man -l $page.1.gz warns: $(cat "$tmp/man-$page-warnings.log")"
  grep -q "^NAME" "$tmp/man-$page.log" || fail "man -l $page.1.gz shows no NAME section"
done
# zelk-cli.1 has an entry (the line after a .TP) for every option --help lists.
awk 'tp { print } { tp = ($0 == ".TP") }' "$source_dir/docs/man/zelk-cli.1" >"$tmp/man-entries.log"
for option in $("$prefix/bin/zelk-cli" --help | grep -o -E '^  -[-a-z]+' | tr -d ' '); do
  escaped=$(printf '%s' "$option" | sed 's/-/\\-/g')  # as man source writes it: \-\-data
  grep -qF -- "$escaped" "$tmp/man-entries.log" || fail "zelk-cli.1 has no entry for $option"
done

# The installed zelk-cli, run outside any folder with an MW.DAT, loads the
# one installed beside it.
mkdir -p "$tmp/elsewhere"
cli_data=$(cd "$tmp/elsewhere" && env -u ZELK_DATA_DIR HOME="$tmp/elsewhere" XDG_DATA_HOME="$tmp/elsewhere/xdg" \
  "$prefix/bin/zelk-cli" -v -e H2O 2>&1 >/dev/null)
[ "$cli_data" = "zelk-cli: element data file \"$prefix/bin/../share/zelk/MW.DAT\" (118 elements)" ] ||
  fail "the installed zelk-cli loaded: $cli_data"

"$source_dir/tests/install/check_copyright.sh" "$prefix/share/doc/zelk/copyright" >"$tmp/copyright.log" 2>&1 ||
  fail "share/doc/zelk/copyright is not a machine-readable copyright file"

# --- the desktop entry and the metainfo ---------------------------------------
# Neither errors nor warnings nor hints.
desktop-file-validate "$desktop" >"$tmp/desktop-validate.log" 2>&1 || fail "desktop-file-validate rejects $desktop"
[ ! -s "$tmp/desktop-validate.log" ] || fail "desktop-file-validate has remarks on $desktop"
# Of the pedantic notes only one is taken: the capital in the id
# org.zelkcalc.Zelk, which names the desktop entry and stays as it is.
appstreamcli validate --no-net --pedantic "$metainfo" >"$tmp/appstream.log" 2>&1 || fail "appstreamcli rejects $metainfo"
if grep -E '^[EWIP]: ' "$tmp/appstream.log" | grep -v -E '^P: [^ ]+ cid-contains-uppercase-letter ' >"$tmp/appstream-issues.log"; then
  fail "appstreamcli validate --pedantic has remarks on $metainfo: $(cat "$tmp/appstream-issues.log")"
fi
grep -qF '<content_rating type="oars-' "$metainfo" || fail "the metainfo has no content rating"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release entry for $version"
grep -qF "<id>$app_id</id>" "$metainfo" || fail "the metainfo id is not $app_id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not name the desktop entry"

# A key of the [Desktop Entry] group (the first group of the file).
entry_key() {
  awk -v key="$1" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$desktop"
}
[ "$(entry_key Icon)" = zelk ] || fail "Icon is '$(entry_key Icon)'"
[ "$(entry_key Terminal)" = false ] || fail "Terminal is '$(entry_key Terminal)'"
[ -n "$(entry_key 'Name[ja]')" ] || fail "no Japanese name"
[ -n "$(entry_key 'Comment[ja]')" ] || fail "no Japanese comment"
[[ ";$(entry_key Categories)" == *";Science;Chemistry;"* ]] || fail "Categories is '$(entry_key Categories)'"
wm_class=$(entry_key StartupWMClass)
[ -n "$wm_class" ] || fail "no StartupWMClass"

# The Exec line, split on blanks into the program and its arguments; no shell
# sees it. Field codes (%f, %U, ...) stand for things a menu would pass and
# are dropped; %% is a literal %.
exec_line=$(entry_key Exec)
[ -n "$exec_line" ] || fail "no Exec line"
case $exec_line in
  *[\"\'\\\`\$]*) fail "the Exec line needs quoting this test does not handle: $exec_line" ;;
esac
read -r -a words <<<"$exec_line"
argv=()
for w in "${words[@]}"; do
  case $w in
    %%) argv+=("%") ;;
    %?) ;;
    *) argv+=("${w//%%/%}") ;;
  esac
done
[ ${#argv[@]} -gt 0 ] || fail "the Exec line names no program"
[ "${argv[0]}" = zelk ] || fail "the Exec line starts '${argv[0]}', not the installed zelk"

# --- the installed program on a private X server -------------------------------
# The installed element file gets a comment line of its own, so the copy the
# program seeds can be told from the source tree's.
printf '; installed copy\r\n' >>"$prefix/share/zelk/MW.DAT"

home=$tmp/home
data=$tmp/home/data  # does not exist yet: the program creates it
runtime=$tmp/runtime
launch=$tmp/launch  # the working folder a menu starts the program in
mkdir -p "$home" "$launch"
mkdir -m 0700 "$runtime"

xvfb_start "$tmp" || fail "no X server"

(
  cd "$launch"
  exec env -u ZELK_DATA_DIR -u ZELK_HOME_PAGE -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME \
    HOME="$home" XDG_DATA_HOME="$data" XDG_RUNTIME_DIR="$runtime" \
    PATH="$prefix/bin:$PATH" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
    "${argv[@]}"
) >"$tmp/zelk.log" 2>&1 &
app_pid=$!

title="Orunoの分子量計算 Zelk $version"
window=
for _ in $(seq 60); do
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window showed"
  for w in $(timeout 5 xdotool search --onlyvisible --name "Zelk" 2>/dev/null || true); do
    if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$title" ]; then
      window=$w
      break 2
    fi
  done
  sleep 0.5
done
[ -n "$window" ] || fail "no visible window titled '$title' within 30 seconds"

# The desktop tells the program's windows by the class part of WM_CLASS.
class_line=$(xprop -id "$window" WM_CLASS 2>/dev/null || true)
[[ "$class_line" == *", \"$wm_class\"" ]] || fail "StartupWMClass is $wm_class but the window has $class_line"

# No window manager runs here: give the window the keyboard focus, then type.
timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
xdotool type --window "$window" --delay 30 "H2O"
xdotool key --window "$window" Return
# "data" opens the element list window; once it shows, every key typed
# before it has been handled, so SIGTERM cannot overtake them.
xdotool type --window "$window" --delay 30 "data"
xdotool key --window "$window" Return
list=$(timeout 20 xdotool search --sync --onlyvisible --name "$(printf '\u767b\u9332')" 2>/dev/null | head -n1 || true)
[ -n "$list" ] || fail "the element list window did not show"

kill -TERM "$app_pid"
app_wait_end 100
status=$app_status
[ -n "$status" ] || fail "the program did not end within 10 seconds of SIGTERM"
echo "exit status after SIGTERM: $status"
app_pid=
# SIGTERM closes the program the normal way, saving the console first.
[ "$status" -eq 0 ] || fail "the program ended with status $status after SIGTERM"

# --- what the program left in the user's folder ----------------------------------
folder=$data/zelk
[ -d "$folder" ] || fail "the user folder $folder was not created"
[ "$(stat -c %a "$data")" = 700 ] || fail "$data was created with mode $(stat -c %a "$data")"
[ "$(stat -c %a "$folder")" = 700 ] || fail "$folder was created with mode $(stat -c %a "$folder")"
cmp "$folder/MW.DAT" "$prefix/share/zelk/MW.DAT" ||
  fail "MW.DAT in the user folder is not the installed copy"
save=$folder/Zelk.\$\$\$
[ -f "$save" ] || fail "no console save file in $folder"
echo "console save file:"
od -c "$save" | head -20
grep -q "H2O" "$save" || fail "the save file lacks the typed formula: $(od -c "$save" | head)"
grep -qF "=  18.015" "$save" || fail "the save file lacks the result line: $(od -c "$save" | head)"
[ -z "$(ls -A "$launch")" ] || fail "the program wrote into the folder it was started in: $(ls -A "$launch")"
echo "desktop install: ok"
