# The frame of the shell tests of zelk-cli. Source it from a bash script with
# the folder of the shipped files in $data: it makes a fresh working folder
# $work holding MW.DAT, enters it, and removes it when the script exits.
#
#   fail TEXT            counts a failure and says so
#   expect NAME WANT GOT a failure, showing both, when GOT is not WANT
#   finish TITLE         the summary line; exits 1 when anything failed

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data/MW.DAT" "$work/"
cd "$work" || exit 1
failures=0

fail() { printf 'FAIL %s\n' "$*"; failures=$((failures + 1)); }

expect() {
  [ "$2" = "$3" ] || { fail "$1"; printf '  want: %q\n  got:  %q\n' "$2" "$3"; }
}

finish() {
  if [ "$failures" -eq 0 ]; then echo "$1: all checks passed"; else echo "$1: $failures failed"; exit 1; fi
}
