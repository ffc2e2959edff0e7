#!/usr/bin/env bash
# zelk-cli from outside on bad input: data files that are folders, FIFOs,
# devices or binary; input lines with NUL bytes, random bytes, lone CRs,
# megabytes of text, a million nested groups, a line of 100 MB and one too
# long for the memory there is; input files that are FIFOs or folders. Every
# run must end by itself, never by a signal, with a status of 0 (no message)
# or 1 (formula messages), 2 only for the line there is no memory for and
# for files that cannot be read, and answer each formula line.
set -u
cli=$1
data=$2
. "$(dirname "$0")/../support/cli_checks.sh"
# run NAME WANT_STATUS... -- ARGS: runs zelk-cli (stdin from $work/in) with a
# guard against hanging, and checks how it ended.
run() {
  local name=$1; shift
  local allowed=()
  while [ "$1" != "--" ]; do allowed+=("$1"); shift; done
  shift
  timeout 60 "$cli" "$@" <"$work/in" >"$work/out" 2>"$work/err"
  status=$?
  local ok=0
  for s in "${allowed[@]}"; do [ "$status" -eq "$s" ] && ok=1; done
  [ $ok -eq 1 ] || fail "$name: exit status $status (124 is a hang, above 128 a signal)"
}

: >"$work/in"
# Data files that are not normal files are never opened (a FIFO would block,
# /dev/zero never ends): the run stops before any line with status 2 and
# says which file and why, once.
mkfifo "$work/fifo.dat"
mkdir "$work/folder.dat"
for data in "$work/fifo.dat" "$work/folder.dat" /dev/zero /dev/null; do
  run "data $data" 2 -- --data "$data" -e H2O
  expect "data $data: no answer" "" "$(cat "$work/out")"
  expect "data $data: said once" "zelk-cli: cannot read the element data file \"$data\": not a normal file" \
    "$(cat "$work/err")"
done
# An MW.DAT of the working folder that is no normal file is not passed over
# for another one: it is what the user has there.
mkdir "$work/dir" "$work/dir/MW.DAT"
(cd "$work/dir" && timeout 60 "$cli" -e H2O >"$work/out" 2>"$work/err")
expect "MW.DAT a folder: status" 2 "$?"
expect "MW.DAT a folder: said" 'zelk-cli: cannot read the element data file "MW.DAT": not a normal file' "$(cat "$work/err")"

# Input files that are not normal files: a folder cannot be read (status
# 2, named); a FIFO is read like a pipe.
mkfifo "$work/fifo.in"
(printf 'H2O\n' >"$work/fifo.in" &)
run "FIFO as FILE" 0 -- "$work/fifo.in"
expect "FIFO as FILE" "=  18.015" "$(cat "$work/out")"
run "folder as FILE" 2 -- "$work/folder.dat"
expect "folder as FILE: said" "zelk-cli: cannot read \"$work/folder.dat\"" "$(cat "$work/err")"

# A binary data file: loads whatever records it makes, within 200.
head -c 200000 /dev/urandom >"$work/binary.dat"
run "binary data file" 0 1 -- --data "$work/binary.dat" -e H2O
expect "binary data file: one result line" 1 "$(wc -l <"$work/out")"

# NUL bytes end a formula like any other character of no class.
printf 'H2O\000NaCl\nNa\000Cl\n\000H2O\n' >"$work/in"
run "NUL bytes in lines" 0 --
# The third line begins with a character of no class: the result stays.
expect "NUL bytes in lines" "$("$cli" -e H2O -e Na -e '')" "$(cat "$work/out")"

# A lone CR inside a line is a character of no class; a CR before the LF is
# the line break of a CR LF file.
printf 'H2O\rNaCl\r\nNaCl\r\n' >"$work/in"
run "lone CR" 0 --
expect "lone CR" "$("$cli" -e H2O -e NaCl)" "$(cat "$work/out")"

# Random bytes: every line gets a result line unless it is a command word,
# and none of those can appear at the front of a line of these bytes.
head -c 300000 /dev/urandom | tr -d 'a-zA-Z' >"$work/in"
printf '\n' >>"$work/in"
run "random bytes" 0 1 --
lines=$(wc -l <"$work/in")
expect "random bytes: a result line each" "$lines" "$(wc -l <"$work/out")"
if grep -v -q -e '^zelk-cli: -:[0-9]*: Formula ERR  (' -e '^zelk-cli: -:[0-9]*: "[a-z]*" needs the desktop' "$work/err"; then
  fail "random bytes: a message that is not the evaluator's"
fi

# A line of 4 MB, and a million nested groups: no stack to run out of.
awk 'BEGIN { s = "H2O"; while (length(s) < 4000000) s = s "+" s; print s }' >"$work/in"
run "4 MB line" 0 --
expect "4 MB line: one result line" 1 "$(wc -l <"$work/out")"
grep -q '^=  [0-9]' "$work/out" || fail "4 MB line: result $(cat "$work/out")"
awk 'BEGIN { n = 1000000; for (i = 0; i < n; i++) printf "("; printf "H"; for (i = 0; i < n; i++) printf ")"; print "" }' >"$work/in"
run "a million nested groups" 0 --
expect "a million nested groups" "=  1.008" "$(cat "$work/out")"

# A line of 100 MB (one the evaluator passes over at once: it begins with a
# blank), between short lines, with one job and with several.
{ printf 'H2O\n '; head -c 100000000 /dev/zero | tr '\0' 'x'; printf '\r\n*2\n'; } >"$work/in"
for jobs in 1 4; do
  run "100 MB line, --jobs $jobs" 0 -- --jobs "$jobs"
  expect "100 MB line, --jobs $jobs" $'=  18.015\n=  18.015\n=  36.03' "$(cat "$work/out")"
done

# A line too long for the memory the process may have: the lines before are
# answered, the line is named, and the status is 2, not a signal.
{ printf 'H2O\n'; head -c 40000000 /dev/zero | tr '\0' 'C'; printf '\n*2\n'; } >"$work/in"
# (A build with AddressSanitizer cannot start under such a limit; it skips this.)
if grep -q __asan_init "$cli"; then limits=; else limits="1 4"; fi
for jobs in $limits; do
  (ulimit -v 400000; exec timeout 60 "$cli" --jobs "$jobs" <"$work/in" >"$work/out" 2>"$work/err")
  expect "no memory for a line, --jobs $jobs: status" 2 "$?"
  expect "no memory for a line, --jobs $jobs: the line before" "=  18.015" "$(cat "$work/out")"
  expect "no memory for a line, --jobs $jobs: said" "zelk-cli: -:2: the line is too long for the memory there is" \
    "$(cat "$work/err")"
done

finish "cli bad input"
