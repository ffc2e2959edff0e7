#!/usr/bin/env bash
# How Resume, save (the close), paste and Enter grow with the console, in the
# real window under Xvfb: consoles of formula lines of 80 characters and
# consoles of one line without a blank. Not a test: it prints figures and
# ratios (each tenfold size against the smaller one, a long line against the
# same bytes in lines) and asserts nothing.
#
#   ZELK_BUILD_DIR   the build folder (default: build in the repository);
#                    it is configured with -DZELK_BUILD_BENCH=ON if it is not
#   LARGE_SIZES=1    also the big sizes: 20 and 100 MB of lines, a line of
#                    5 MB (about 1 GB of memory and a minute)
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
  cases="$cases lines:20000000 lines:100000000 line:5000000"
fi
printf '%-22s %10s %10s %10s %10s %12s\n' "console" "resume ms" "save ms" "paste ms" "enter ms" "peak KiB"
for c in $cases; do
  shape=${c%%:*} bytes=${c#*:}
  "$build/bench/zelk_large_text_bench" "$shape" "$bytes" >"$work/$c" 2>/dev/null
  f() { awk -v n="$1" '$1 == n { print $2 }' "$work/$c"; }
  printf '%-22s %10s %10s %10s %10s %12s\n' "$shape $bytes" "$(f resume)" "$(f save)" "$(f paste)" "$(f enter)" "$(f peak_kib)"
done
ratio() {
  awk -v a="$(awk '$1 == "resume" { print $2 }' "$work/$1")" -v b="$(awk '$1 == "resume" { print $2 }' "$work/$2")" \
    'BEGIN { if (b > 0) printf "%.1f", a / b; else print "n/a" }'
}
echo "Resume, one line of 400 KB against 400 KB in lines: $(ratio line:400000 lines:400000)x"
echo "Resume, 10 MB against 1 MB of lines: $(ratio lines:10000000 lines:1000000)x"
if [ "${LARGE_SIZES:-0}" = 1 ]; then
  echo "Resume, 20 MB against 2 MB of lines: $(ratio lines:20000000 lines:2000000)x"
  echo "Resume, 100 MB against 10 MB of lines: $(ratio lines:100000000 lines:10000000)x"
fi
