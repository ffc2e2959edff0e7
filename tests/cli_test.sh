#!/usr/bin/env bash
# The command-line front end from outside: values, messages, exit status,
# inputs, formats, the element data file, --strict.
set -u
cli=$1
data=$2
version=$3
. "$(dirname "$0")/support/cli_checks.sh"
# No element data file of the user's own is looked at.
export XDG_DATA_HOME=$work/xdg
unset ZELK_DATA_DIR

expect "water" "=  18.015" "$("$cli" -e H2O)"
expect "7 significant digits" $'=  58.44\n=  138.075\n=  0.3333333' "$("$cli" -e NaCl -e '((OH)2C)3' -e 1/3)"
expect "--exact: the round-trip digits" $'=  58.44\n=  58.440002\n=  138.07501' \
    "$("$cli" -e NaCl; "$cli" --exact -e NaCl -e '((OH)2C)3')"
expect "copper sulfate pentahydrate" "=  249.677" "$("$cli" -e CuSO4+5H2O)"
expect "operators carry the previous result" $'=  18.015\n=  36.03\n=  9.0075\n= -8.9925' \
    "$("$cli" -e H2O -e '*2' -e /4 -e -18)"
expect "standard input, CR LF lines" $'=  74.092\n=  132.134' \
    "$(printf 'Ca(OH)2\r\n(NH4)2SO4\r\n' | "$cli")"

out=$("$cli" -e Xx -e H2O 2>"$work/err"); status=$?
expect "fault line shows 0" $'=  0\n=  18.015' "$out"
expect "fault message on stderr, with its place" "zelk-cli: -:1: Formula ERR  (Unknown element)" "$(cat "$work/err")"
expect "exit 1 after a message" 1 "$status"

"$cli" -e H2O >/dev/null 2>&1; expect "exit 0 without messages" 0 "$?"
"$cli" --bogus >/dev/null 2>&1; expect "exit 2 on a usage error" 2 "$?"
"$cli" -e >/dev/null 2>&1; expect "exit 2 on a missing value" 2 "$?"
"$cli" --format xml -e H2O >/dev/null 2>&1; expect "exit 2 on an unknown format" 2 "$?"
expect "help" 0 "$("$cli" --help >/dev/null; echo $?)"
expect "version" "zelk-cli (Zelk) $version" "$("$cli" --version)"

# --data: a file that cannot be read stops the run before any line.
for bad in "$work/none.dat" "" "$work"; do
  out=$("$cli" --data "$bad" -e H2O 2>"$work/err"); status=$?
  expect "--data '$bad': exit 2" 2 "$status"
  expect "--data '$bad': no answer" "" "$out"
  grep -q "element data file \"$bad\"" "$work/err" || fail "--data '$bad': the message names the file: $(cat "$work/err")"
done
grep -q 'No such file\|there is no' <("$cli" --data "$work/none.dat" -e H2O 2>&1) || fail "--data: the reason is given"
"$cli" --data= -e H2O >/dev/null 2>&1; expect "--data= names the empty file" 2 "$?"
chmod 000 "$work/MW.DAT"
if ! cat "$work/MW.DAT" >/dev/null 2>&1; then  # (root reads it anyway)
  out=$("$cli" -e H2O 2>"$work/err"); status=$?
  expect "an unreadable MW.DAT found: exit 2" 2 "$status"
  grep -q 'Permission denied' "$work/err" || fail "unreadable MW.DAT: the reason: $(cat "$work/err")"
fi
chmod 644 "$work/MW.DAT"

printf 'Zz,1,2.5\r\n' > "$work/mine.dat"
expect "--data loads another file" "=  5" "$("$cli" --data "$work/mine.dat" -e Zz2)"

# Without --data: MW.DAT of the working folder, then of the user folder,
# then the installed one (ZELK_DATA_DIR first, then <bin>/../share/zelk).
mkdir -p "$work/empty" "$work/xdg/zelk" "$work/shipped"
printf 'Zz,1,1\r\n' > "$work/xdg/zelk/MW.DAT"
printf 'Zz,1,2\r\n' > "$work/shipped/MW.DAT"
loaded() { (cd "$1" && shift && "$@" -v -e 1 2>&1 >/dev/null); }
case $(loaded "$work" "$cli") in
  "zelk-cli: element data file \"MW.DAT\" ("*" elements)") ;;
  *) fail "working folder first: $(loaded "$work" "$cli")" ;;
esac
expect "then the user folder" "zelk-cli: element data file \"$work/xdg/zelk/MW.DAT\" (1 elements)" \
    "$(loaded "$work/empty" "$cli")"
expect "... whose table is used" "=  1" "$(cd "$work/empty" && "$cli" -e Zz)"
rm "$work/xdg/zelk/MW.DAT"
expect "then ZELK_DATA_DIR" "zelk-cli: element data file \"$work/shipped/MW.DAT\" (1 elements)" \
    "$(ZELK_DATA_DIR=$work/shipped loaded "$work/empty" "$cli")"
case $(loaded "$work/empty" "$cli") in
  *"share/zelk/MW.DAT\" ("*) ;;
  *) fail "then share/zelk beside the program: $(loaded "$work/empty" "$cli")" ;;
esac
# A copy of the program with no share/zelk beside it finds none (unless one
# is installed under its build's prefix).
mkdir -p "$work/alone/bin"
cp "$cli" "$work/alone/bin/zelk-cli"
out=$(cd "$work/empty" && "$work/alone/bin/zelk-cli" -e 2+3 -e '*2' 2>"$work/err"); status=$?
if ! grep -q 'element data file "/' <(cd "$work/empty" && "$work/alone/bin/zelk-cli" -v -e 1 2>&1); then
  expect "none found: going on" $'=  5\n=  10' "$out"
  expect "none found: said once" 1 "$(grep -c 'no element data file found' "$work/err")"
  expect "none found: the status is that of the lines" 0 "$status"
fi

out=$("$cli" -e H2O -e "xchg $work/mine.dat" -e Zz2 -e H2O 2>"$work/err")
expect "xchg loads another file, no result line" $'=  18.015\n=  5\n=  0' "$out"
expect "xchg with a missing file goes on as a formula" $'=  0' \
    "$("$cli" -e "xchg $work/none.dat" 2>"$work/err")"
expect "... with the evaluator's message" "zelk-cli: -:1: Formula ERR  (Element name)" "$(cat "$work/err")"
out=$("$cli" -e H2O -e help -e Calc -e '*2' 2>"$work/err")
expect "desktop words write no result line" $'=  18.015\n=  36.03' "$out"
expect "desktop words say they need the window" \
    $'zelk-cli: -:2: "help" needs the desktop window (zelk)\nzelk-cli: -:3: "calc" needs the desktop window (zelk)' \
    "$(cat "$work/err")"

# Lines of standard input: a last line without LF, CR LF, empty lines.
expect "last line without LF" $'=  18.015\n=  36.03' "$(printf 'H2O\n*2' | "$cli")"
expect "empty lines keep the result" $'=  18.015\n=  18.015\n=  18.015' "$(printf 'H2O\n\r\n\n' | "$cli")"

# FILE arguments: in order, one session, "-" for standard input, a
# byte-order mark at the start of each ignored, messages with FILE:LINE.
printf '\xef\xbb\xbfH2O\r\nXx\r\n' > "$work/one.txt"
printf '\xef\xbb\xbf*2\n(H2O' > "$work/two.txt"
out=$(printf '+NaCl\nh2o\n' | "$cli" "$work/one.txt" - "$work/two.txt" 2>"$work/err"); status=$?
expect "files in order, the previous result carried on" $'=  18.015\n=  0\n=  58.44\n=  0\n=  0\n=  0' "$out"
expect "messages name the file and line" \
    "zelk-cli: $work/one.txt:2: Formula ERR  (Unknown element)
zelk-cli: -:2: Formula ERR  (Element name)
zelk-cli: $work/two.txt:2: Formula ERR  (Paren usage)" "$(cat "$work/err")"
expect "files: exit 1 after a message" 1 "$status"
expect "-e lines first, then the files" $'=  1\n=  18.015\n=  0' "$("$cli" -e 1 "$work/one.txt" 2>/dev/null)"
# (Elsewhere it is a character of no class: the line keeps the result of H.)
expect "a byte-order mark only at the start" $'=  1.008\n=  1.008' "$(printf 'H\n\xef\xbb\xbfO\n' | "$cli")"
out=$("$cli" "$work/one.txt" "$work/none.txt" "$work/two.txt" 2>"$work/err"); status=$?
expect "a missing file: exit 2" 2 "$status"
expect "a missing file: the lines before it are answered" $'=  18.015\n=  0' "$out"
grep -q "cannot open \"$work/none.txt\": No such file" "$work/err" || fail "a missing file is named: $(cat "$work/err")"
"$cli" "$work" >/dev/null 2>"$work/err"; expect "a folder as FILE: exit 2" 2 "$?"
grep -q "cannot read \"$work\"" "$work/err" || fail "a folder as FILE is named: $(cat "$work/err")"

# --format text --exact is the output of before, messages with their place.
expect "text --exact" $'=  58.440002\n= -1.5599976\n=  0' "$("$cli" --format text --exact -e NaCl -e -60 -e Xx 2>/dev/null)"

# tsv: the header, one row per line, escaped fields.
printf 'NaCl\na\tb\\c\rd\nhelp\n18\n' > "$work/tsv.txt"
expect "tsv rows" "$(printf 'line\tinput\tvalue\texact\thill\tmessages
1\tNaCl\t58.44\t58.440002\tClNa\t
2\t%s\t0\t0\t\tFormula ERR  (Element name)
3\thelp\t\t\t\t"help" needs the desktop window (zelk)
4\t18\t18\t18\t\t' 'a\tb\\c\rd')" "$("$cli" --format tsv "$work/tsv.txt" 2>/dev/null)"
expect "tsv: the header even without lines" $'line\tinput\tvalue\texact\thill\tmessages' "$("$cli" --format tsv </dev/null)"
expect "tsv --exact" "58.440002	58.440002" "$("$cli" --format tsv --exact -e NaCl | tail -1 | cut -f3,4)"

# json: every row parses, with exactly its members; bytes that are not
# UTF-8 and control characters still give valid JSON.
printf 'CuSO4+5H2O\n*2\nhelp\n18\nXx\n\xff\x01\xc3\xa9"\\\n' | "$cli" --format json >"$work/rows.json" 2>/dev/null
python3 - "$work/rows.json" <<'PY' || fail "json rows"
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
members = ["line", "input", "value", "text", "messages", "hill", "composition"]
assert all(list(r) == members for r in rows), rows
assert [r["line"] for r in rows] == [1, 2, 3, 4, 5, 6]
r = rows[0]
assert r["value"] == 249.677 and r["text"] == "249.677" and r["hill"] == "CuH10O9S", r
assert [(e["element"], e["count"]) for e in r["composition"]] == [("Cu", 1), ("H", 10), ("O", 9), ("S", 1)], r
assert abs(sum(e["percent"] for e in r["composition"]) - 100) < 1e-9
assert abs(sum(e["mass"] for e in r["composition"]) - 249.677) < 1e-3
assert rows[1]["hill"] == "Cu2H20O18S2"
assert rows[2]["value"] is None and rows[2]["text"] is None and rows[2]["hill"] is None
assert rows[2]["composition"] is None and rows[2]["messages"] == ['"help" needs the desktop window (zelk)']
assert rows[3]["hill"] == "" and rows[3]["composition"] == []
assert rows[4]["messages"] == ["Formula ERR  (Unknown element)"] and rows[4]["composition"] == []
assert rows[5]["input"] == "\ufffd\x01\u00e9\"\\", rows[5]
PY
grep -q '"value":58.440002,"text":"58.44"' <("$cli" --format json -e NaCl) || fail "json: the value with its round-trip digits"
grep -q '"text":"58.440002"' <("$cli" --format json --exact -e NaCl) || fail "json --exact: the text"
expect "json: messages on standard error too" "zelk-cli: -:1: Formula ERR  (Unknown element)" \
    "$("$cli" --format json -e Xx 2>&1 >/dev/null)"

# --strict: lines not read to their end.
out=$("$cli" --strict -e H2O -e '2 H2O' -e 'CuSO4·5H2O' 2>"$work/err"); status=$?
expect "--strict: values unchanged" "$("$cli" -e H2O -e '2 H2O' -e 'CuSO4·5H2O')" "$out"
expect "--strict: the reports" $'zelk-cli: -:2: not read past column 1\nzelk-cli: -:3: not read past column 5' \
    "$(cat "$work/err")"
expect "--strict: exit 1" 1 "$status"
"$cli" --strict -e H2O -e CuSO4+5H2O >/dev/null 2>&1; expect "--strict: exit 0 for lines read whole" 0 "$?"
"$cli" -e '2 H2O' >/dev/null 2>&1; expect "without --strict nothing changes" 0 "$?"

# --jobs: the same bytes on both outputs and the same status as one job, in every format.
{
  for i in $(seq 3000); do
    printf 'H2O\n*2\r\nXx\n+NaCl\nhelp\n(*2)\n\n2 H2O\n'
    [ $((i % 500)) -eq 0 ] && printf 'xchg %s\nZz2\nxchg %s\n' "$work/mine.dat" "$work/MW.DAT"
  done
  printf 'NaCl'
} >"$work/session"
for format in "--format text" "--format tsv" "--format json" "--exact --strict" "--format json --strict"; do
  # shellcheck disable=SC2086
  "$cli" $format <"$work/session" >"$work/out1" 2>"$work/err1"; status1=$?
  for jobs in 0 2 7; do
    # shellcheck disable=SC2086
    "$cli" $format --jobs "$jobs" - "$work/one.txt" <"$work/session" >"$work/outj" 2>"$work/errj"; statusj=$?
    # shellcheck disable=SC2086
    "$cli" $format - "$work/one.txt" <"$work/session" >"$work/out1f" 2>"$work/err1f"
    cmp -s "$work/out1f" "$work/outj" || expect "$format --jobs $jobs: results as with one job" same differ
    cmp -s "$work/err1f" "$work/errj" || expect "$format --jobs $jobs: messages as with one job" same differ
    expect "$format --jobs $jobs: exit status as with one job" "$status1" "$statusj"
  done
done
expect "--jobs=3 and -j 3" "$("$cli" --jobs=3 <"$work/session" 2>/dev/null | md5sum)" "$("$cli" -j 3 <"$work/session" 2>/dev/null | md5sum)"
for bad in x -1 "" 1.5 99999; do
  "$cli" --jobs "$bad" -e H2O >/dev/null 2>&1; expect "--jobs '$bad' is a usage error" 2 "$?"
done
"$cli" --jobs >/dev/null 2>&1; expect "--jobs without a value" 2 "$?"
help=$("$cli" --help)
for option in --data -e --jobs --format --exact --strict -v --verbose --help --version FILE; do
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
    "=  18.015|=  36.03|zelk-cli: -:3: Formula ERR  (Unknown element)|=  0" "$(IFS='|'; echo "${answers[*]}")"
  expect "pipe, --jobs $jobs: exit status" 1 "$status"
done

finish cli
