#!/usr/bin/env bash
# zelk-cli at its limits, as a real process: an element data file with a
# field beyond the bound (also a sparse file of 2 GB, under an address-space
# limit), and a reader that goes away before the output ends.
#   cli_limits_test.sh ZELK-CLI DATA-DIR [SANITIZED: ON or OFF]
# Under AddressSanitizer, whose shadow memory does not fit such a limit, the
# runs go without it.
set -u
cli=$1
data=$2
sanitized=${3:-OFF}
limited() {
  if [ "$sanitized" = ON ]; then
    "$@"
  else
    (ulimit -v 300000; exec "$@")
  fi
}
. "$(dirname "$0")/support/cli_checks.sh"

# A field beyond 4096 bytes: --data names the file and the line, status 2.
{ printf '; notes\r\nH,1,1.008\r\n'; head -c 5000 /dev/zero | tr '\0' W; printf ',1,1\r\n'; } > long.dat
msg=$("$cli" --data long.dat -e H2O 2>&1 >/dev/null); st=$?
expect "--data of a file with a long field: status" 2 "$st"
expect "--data of a file with a long field: said" \
  'zelk-cli: cannot use the element data file "long.dat": the field on line 3 is longer than 4096 bytes' "$msg"

# A sparse file of 2 GB (a NUL symbol that never ends), under a limit of
# 300 MB of address space: the same answer, and at once.
truncate -s 2G sparse.dat
msg=$(limited "$cli" --data sparse.dat -e H2O 2>&1 >/dev/null); st=$?
expect "--data of a 2 GB file under ulimit -v: status" 2 "$st"
expect "--data of a 2 GB file under ulimit -v: said" \
  'zelk-cli: cannot use the element data file "sparse.dat": the field on line 1 is longer than 4096 bytes' "$msg"

# xchg of either is a formula line, as for a file that is not there; the
# table stays.
for f in long.dat sparse.dat missing.dat; do
  out=$(printf 'xchg %s\nH2O\n' "$f" | limited "$cli" 2>&1); st=$?
  expect "xchg $f" "$(printf 'zelk-cli: -:1: Formula ERR  (Element name)\n=  0\n=  18.015')" "$out"
  expect "xchg $f: status" 1 "$st"
done

# A reader that goes away: zelk-cli ends quietly by SIGPIPE, as a filter
# does (141 in the shell), with one job and with four.
for _ in $(seq 100000); do echo H2O; done > big.txt
for jobs in 1 4; do

  first=$("$cli" -j "$jobs" big.txt 2>err.txt | head -n 1; echo "${PIPESTATUS[0]}")
  expect "reader gone, --jobs $jobs: first line and status" "$(printf '=  18.015\n141')" "$first"
  expect "reader gone, --jobs $jobs: nothing said" "" "$(cat err.txt)"
  # Where SIGPIPE is ignored, the write fails: said, status 2.
  first=$( (trap '' PIPE; "$cli" -j "$jobs" big.txt 2>err.txt | head -n 1; echo "${PIPESTATUS[0]}") )
  expect "reader gone, SIGPIPE ignored, --jobs $jobs" "$(printf '=  18.015\n2')" "$first"
  expect "reader gone, SIGPIPE ignored, --jobs $jobs: said" "zelk-cli: cannot write standard output" "$(cat err.txt)"

done

finish "zelk-cli limits"
