#!/usr/bin/env bash
# The first layout and paint of a long line in a bare text widget under each
# wrap mode, beside the same bytes in lines of 80 characters: runs
# zelk_wrap_mode_bench for every case in turn, REPEAT rounds (the cases
# interleaved within each round), and prints the median of each figure. Not
# a test: it asserts nothing.
#
#   ZELK_BUILD_DIR   the build folder (default: build in the repository)
#   REPEAT           rounds (default 9)
#   SIZES            line lengths in characters (default 400000)
#   XVFB=1           in an X server (Xvfb) instead of the offscreen platform
set -euo pipefail
. "$(dirname "$0")/common.sh"

bench_configure wrap_mode_speed zelk_wrap_mode_bench
cmake --build "$build" --target zelk_wrap_mode_bench >/dev/null
if [ "${XVFB:-0}" = 1 ]; then
  xvfb_start "$work" 1280x1024x24
  unset QT_QPA_PLATFORM
else
  export QT_QPA_PLATFORM=offscreen
fi
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

repeat=${REPEAT:-9}
cases=
for size in ${SIZES:-400000}; do
  cases="$cases anywhere:line:$size nowrap:line:$size manual:line:$size visible:line:$size anywhere:lines:$size"
done
for _ in $(seq "$repeat"); do
  for c in $cases; do
    IFS=: read -r mode shape size <<<"$c"
    "$build/bench/zelk_wrap_mode_bench" "$mode" "$shape" "$size" >>"$work/$c" 2>/dev/null
  done
done
fig() {
  awk -v n="$2" '$1 == n { print $2 }' "$work/$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
printf '%-24s %9s %9s %9s %9s %9s %12s\n' "case" "layout ms" "paint ms" "end ms" "total ms" "blink ms" \
  "hscroll px"
for c in $cases; do
  layout=$(fig "$c" layout) paint=$(fig "$c" paint) end=$(fig "$c" end)
  printf '%-24s %9s %9s %9s %9s %9s %12s\n' "${c//:/ }" "$layout" "$paint" "$end" \
    "$(awk -v a="$layout" -v b="$paint" -v c="$end" 'BEGIN { printf "%.1f", a + b + c }')" "$(fig "$c" blink)" \
    "$(fig "$c" hscroll)"
done
