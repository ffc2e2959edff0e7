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

out=$("$cli" --data= -e H2O 2>"$work/err"); status=$?
expect "--data= names the empty file" "=  0" "$out"
expect "--data= said once" 1 "$(grep -c 'cannot read the element data file ""' "$work/err")"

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

# Lines of standard input: a last line without LF, CR LF, empty lines.
expect "last line without LF" $'=  18.015\n=  36.03' "$(printf 'H2O\n*2' | "$cli")"
expect "empty lines keep the result" $'=  18.015\n=  18.015\n=  18.015' "$(printf 'H2O\n\r\n\n' | "$cli")"

# --jobs: the same bytes on both outputs and the same status as one job.
{
  for i in $(seq 3000); do
    printf 'H2O\n*2\r\nXx\n+NaCl\nhelp\n(*2)\n\n'
    [ $((i % 500)) -eq 0 ] && printf 'xchg %s\nZz2\nxchg %s\n' "$work/mine.dat" "$work/MW.DAT"
  done
  printf 'NaCl'
} >"$work/session"
"$cli" <"$work/session" >"$work/out1" 2>"$work/err1"; status1=$?
for jobs in 0 2 7; do
  "$cli" --jobs "$jobs" <"$work/session" >"$work/outj" 2>"$work/errj"; statusj=$?
  cmp -s "$work/out1" "$work/outj" || expect "--jobs $jobs: results as with one job" same differ
  cmp -s "$work/err1" "$work/errj" || expect "--jobs $jobs: messages as with one job" same differ
  expect "--jobs $jobs: exit status as with one job" "$status1" "$statusj"
done
expect "--jobs=3 and -j 3" "$("$cli" --jobs=3 <"$work/session" 2>/dev/null | md5sum)" "$("$cli" -j 3 <"$work/session" 2>/dev/null | md5sum)"
for bad in x -1 "" 1.5 99999; do
  "$cli" --jobs "$bad" -e H2O >/dev/null 2>&1; expect "--jobs '$bad' is a usage error" 2 "$?"
done
"$cli" --jobs >/dev/null 2>&1; expect "--jobs without a value" 2 "$?"
help=$("$cli" --help)
for option in --data -e --jobs --help --version; do
  case $help in *"$option"*) ;; *) expect "--help lists $option" listed missing ;; esac
done

# A program on pipes gets each answer before it sends the next line.
for jobs in 1 0; do
  coproc CLI { "$cli" --jobs "$jobs" 2>&1; }
  answers=()
  for line in H2O '*2' Xx; do
    printf '%s\n' "$line" >&"${CLI[1]}"
    want=1; [ "$line" = Xx ] && want=2  # the message comes first
    for _ in $(seq $want); do
      answer="<no answer within 10 s>"
      read -t 10 -r answer <&"${CLI[0]}"
      answers+=("$answer")
    done
  done
  eval "exec ${CLI[1]}>&-"
  wait "$CLI_PID"; status=$?
  expect "pipe, --jobs $jobs: each answer in turn" \
    "=  18.015|=  36.03|Formula ERR  (Unknown element)|=  0" "$(IFS='|'; echo "${answers[*]}")"
  expect "pipe, --jobs $jobs: exit status" 1 "$status"
done

finish cli
