#!/usr/bin/env bash
# How Resume, save (the close), paste and Enter grow with the console, in the
# real window under Xvfb: consoles of formula lines of 80 characters and
# consoles of one line without a blank. Not a test: it prints figures and
# ratios (each tenfold size against the smaller one, a long line against the
# same bytes in lines) and asserts nothing. "stall" is the longest the event
# loop did not turn during the Resume: how long a quit signal or a close may
# wait at worst. "bare paste" puts the same text into a bare text widget in
# the same pieces as the paste: how the widget itself grows. A second table
# resumes the same file again over the console the first Resume gave, which
# takes the old text away as the new goes in.
#
#   ZELK_BUILD_DIR   the build folder (default: build in the repository);
#                    it is configured with -DZELK_BUILD_BENCH=ON if it is not
#   REPEAT           runs of each case, the median of each figure shown
#                    (default 3: the machine's load moves single runs)
#   LARGE_SIZES=1    also the big sizes: 20 and 100 MB of lines, a line of
#                    5 MB and one of 6,000,000 characters, the longest the
#                    console takes (about 1 GB of memory and a minute)
#   BEFORE           another build folder with zelk_large_text_bench (an
#                    older version, say): each run of a case runs it too,
#                    right after this build's, and its Resume, save and
#                    paste, and its ratios, are shown beside this build's
set -euo pipefail
. "$(dirname "$0")/common.sh"

bench_configure large_text_speed zelk_large_text_bench
cmake --build "$build" --target zelk_large_text_bench >/dev/null
xvfb_start "$work" 1280x1024x24
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export ZELK_DATA_DIR=${ZELK_DATA_DIR:-$build/share/zelk}

cases="lines:1000000 lines:2000000 lines:10000000 line:100000 lines:400000 line:400000 line:1000000"
if [ "${LARGE_SIZES:-0}" = 1 ]; then
  cases="$cases lines:20000000 lines:100000000 line:5000000 line:6000000"
fi
before=${BEFORE:-}
case $before in /*|'') ;; *) before=$root/$before ;; esac
if [ -n "$before" ]; then
  printf '%-22s %10s %10s %10s %10s %12s %10s %12s %10s %10s %10s %10s\n' "console" "resume ms" "stall ms" \
    "save ms" "paste ms" "paste stall" "enter ms" "peak KiB" "bare paste" "resume bef" "save bef" "paste bef"
else
  printf '%-22s %10s %10s %10s %10s %12s %10s %12s %10s\n' "console" "resume ms" "stall ms" "save ms" "paste ms" \
    "paste stall" "enter ms" "peak KiB" "bare paste"
fi
repeat=${REPEAT:-3}
# run NAME ARGS...: runs the benchmark $repeat times, outputs appended to
# $work/NAME (and the BEFORE build's, each right after, to $work/before-NAME);
# fig NAME FIGURE: the median of FIGURE over them.
run() {
  local name=$1 i
  shift
  for i in $(seq "$repeat"); do
    "$build/bench/zelk_large_text_bench" "$@" >>"$work/$name" 2>/dev/null
    if [ -n "$before" ]; then
      "$before/bench/zelk_large_text_bench" "$@" >>"$work/before-$name" 2>/dev/null
    fi
  done
}
fig() {
  awk -v n="$2" '$1 == n { print $2 }' "$work/$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
for c in $cases; do
  shape=${c%%:*} bytes=${c#*:}
  run "$c" "$shape" "$bytes"
  printf '%-22s %10s %10s %10s %10s %12s %10s %12s %10s' "$shape $bytes" "$(fig "$c" resume)" "$(fig "$c" stall)" \
    "$(fig "$c" save)" "$(fig "$c" paste)" "$(fig "$c" paste_stall)" "$(fig "$c" enter)" "$(fig "$c" peak_kib)" \
    "$(fig "$c" bare_paste)"
  if [ -n "$before" ]; then
    printf ' %10s %10s %10s' "$(fig "before-$c" resume)" "$(fig "before-$c" save)" "$(fig "before-$c" paste)"
  fi
  echo
done
again="line:1000000 lines:10000000"
if [ "${LARGE_SIZES:-0}" = 1 ]; then
  again="$again line:5000000 line:6000000 lines:20000000"
fi
printf '\n%-22s %10s %10s\n' "Resume over itself" "again ms" "stall ms"
for c in $again; do
  shape=${c%%:*} bytes=${c#*:}
  run "again-$c" "$shape" "$bytes" again
  printf '%-22s %10s %10s' "$shape $bytes" "$(fig "again-$c" again)" "$(fig "again-$c" again_stall)"
  if [ -n "$before" ]; then
    printf ' %10s (before)' "$(fig "before-again-$c" again)"
  fi
  echo
done
ratio() {
  awk -v a="$(fig "$2" "$1")" -v b="$(fig "$3" "$1")" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "n/a" }'
}
echo
echo "Resume, one line of 400 KB against 400 KB in lines: $(ratio resume line:400000 lines:400000)x"
if [ -n "$before" ]; then
  echo "  before: $(ratio resume before-line:400000 before-lines:400000)x"
fi
tenfold="lines:10000000/lines:1000000"
if [ "${LARGE_SIZES:-0}" = 1 ]; then
  tenfold="$tenfold lines:20000000/lines:2000000 lines:100000000/lines:10000000"
fi
for t in $tenfold; do
  big=${t%/*} small=${t#*/}
  echo "${big#lines:} against ${small#lines:} bytes of lines: Resume $(ratio resume "$big" "$small")x," \
    "save $(ratio save "$big" "$small")x, paste $(ratio paste "$big" "$small")x" \
    "(a bare text widget's: $(ratio bare_paste "$big" "$small")x)"
  if [ -n "$before" ]; then
    echo "  before: Resume $(ratio resume "before-$big" "before-$small")x," \
      "save $(ratio save "before-$big" "before-$small")x, paste $(ratio paste "before-$big" "before-$small")x"
  fi
done
