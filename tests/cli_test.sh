#!/usr/bin/env bash
# The command-line front end from outside: values, messages, exit status.
set -u
cli=$1
data=$2
version=$3
. "$(dirname "$0")/support/cli_checks.sh"

expect "water" "=  18.015" "$("$cli" -e H2O)"
expect "copper sulfate pentahydrate" "=  249.677" "$("$cli" -e CuSO4+5H2O)"
expect "operators carry the previous result" $'=  18.015\n=  36.03\n=  9.0075\n= -8.9925' \
    "$("$cli" -e H2O -e '*2' -e /4 -e -18)"
expect "standard input, CR LF lines" $'=  74.092\n=  132.134' \
    "$(printf 'Ca(OH)2\r\n(NH4)2SO4\r\n' | "$cli")"

out=$("$cli" -e Xx -e H2O 2>"$work/err"); status=$?
expect "fault line shows 0" $'=  0\n=  18.015' "$out"
expect "fault message on stderr" "Formula ERR  (Unknown element)" "$(cat "$work/err")"
expect "exit 1 after a message" 1 "$status"

"$cli" -e H2O >/dev/null 2>&1; expect "exit 0 without messages" 0 "$?"
"$cli" --bogus >/dev/null 2>&1; expect "exit 2 on a usage error" 2 "$?"
"$cli" -e >/dev/null 2>&1; expect "exit 2 on a missing value" 2 "$?"
expect "help" 0 "$("$cli" --help >/dev/null; echo $?)"
expect "version" "zelk-cli (Zelk) $version" "$("$cli" --version)"

out=$("$cli" --data "$work/none.dat" -e H2O 2>"$work/err"); status=$?
expect "missing data file: empty table" "=  0" "$out"
expect "missing data file said once" 1 "$(grep -c 'cannot read the element data file' "$work/err")"

printf 'Zz,1,2.5\r\n' > "$work/mine.dat"
expect "--data loads another file" "=  5" "$("$cli" --data "$work/mine.dat" -e Zz2)"

out=$("$cli" -e H2O -e "xchg $work/mine.dat" -e Zz2 -e H2O 2>"$work/err")
expect "xchg loads another file, no result line" $'=  18.015\n=  5\n=  0' "$out"
expect "xchg with a missing file goes on as a formula" $'=  0' \
    "$("$cli" -e "xchg $work/none.dat" 2>"$work/err")"
expect "... with the evaluator's message" "Formula ERR  (Element name)" "$(cat "$work/err")"
out=$("$cli" -e H2O -e help -e Calc -e '*2' 2>"$work/err")
expect "desktop words write no result line" $'=  18.015\n=  36.03' "$out"
expect "desktop words say they need the window" 2 "$(grep -c 'needs the desktop window' "$work/err")"

finish cli
