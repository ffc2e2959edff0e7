#!/usr/bin/env bash
# Speed and memory figures of Zelk against the least a program must do with
# the same input. Not a test: it prints figures and asserts nothing.
#
#  1. zelk-cli evaluating 1,000,000 typical formula lines, against
#     zelk_baseline_lines (reads each line and parses one number): time and
#     peak memory, best of 3 runs each, and their ratios.
#  2. The window's start-up to its first shown frame under Xvfb, against
#     zelk_minimal_window (the same controls, nothing else): both started
#     the same way and watched from outside until their window is mapped and
#     visible; median of 7 starts each, peak memory, and their ratios.
#
#   ZELK_BUILD_DIR   the build folder (default: build in the repository)
#   SPEED_LINES      number of formula lines (default 1000000)
set -euo pipefail
. "$(dirname "$0")/common.sh"
lines=${SPEED_LINES:-1000000}

if [ ! -x /usr/bin/time ]; then
  echo "speed: /usr/bin/time is needed (Debian package time)" >&2
  exit 1
fi
cmake --build "$build" --target zelk-cli zelk_baseline_lines >/dev/null
gui_targets=()
if grep -q '^build bench/zelk_minimal_window' "$build/build.ninja" 2>/dev/null; then
  gui_targets+=(zelk_minimal_window)
fi
if grep -q '^build app/zelk:' "$build/build.ninja" 2>/dev/null; then
  gui_targets+=(zelk)
fi
if [ ${#gui_targets[@]} -gt 0 ]; then
  cmake --build "$build" --target "${gui_targets[@]}" >/dev/null
fi

# runs PROGRAM ARGS... with stdin from $input; prints "seconds peak_kib"
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" <"$input" >"$work/out"
  cat "$work/time"
}
best_of_3() {
  local best_t= best_m=
  for _ in 1 2 3; do
    read -r t m < <(measure "$@")
    if [ -z "$best_t" ] || awk -v a="$t" -v b="$best_t" 'BEGIN { exit !(a < b) }'; then best_t=$t; fi
    if [ -z "$best_m" ] || [ "$m" -lt "$best_m" ]; then best_m=$m; fi
  done
  echo "$best_t $best_m"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

echo "== Formula lines: $lines typical lines through zelk-cli and through the baseline"
input=$work/lines.txt
awk -v n="$lines" 'BEGIN {
  srand(1)
  split("H2O CuSO4+5H2O Ca(OH)2 (NH4)2SO4 C6H12O6 NaCl 2H2O+NaCl Al2(SO4)3+18H2O C2H5OH K4Fe(CN)6 " \
        "H2SO4 Mg3(PO4)2 CH3COOH Fe2O3 KMnO4 Na2CO3+10H2O C12H22O11 O1/2 H3/2O CaCO3", f, " ")
  split("*2 /4 -18 +H2O 18 1/3 2+3", o, " ")
  for (i = 0; i < n; i++) {
    if (rand() < 0.15) print o[int(rand() * 7) + 1]
    else print f[int(rand() * 20) + 1]
  }
}' >"$input"
cp "$root/MW.DAT" "$work/"
cd "$work"
read -r cli_t cli_m < <(best_of_3 "$build/app/zelk-cli")
results=$(wc -l <"$work/out")
read -r base_t base_m < <(best_of_3 "$build/bench/zelk_baseline_lines")
read -r flush_t flush_m < <(best_of_3 "$build/bench/zelk_baseline_lines" --flush-each-line)
printf '  zelk-cli                      %6.2f s  %8d KiB peak  (%d result lines)\n' "$cli_t" "$cli_m" "$results"
printf '  baseline                      %6.2f s  %8d KiB peak\n' "$base_t" "$base_m"
printf '  baseline, flushing each line  %6.2f s  %8d KiB peak\n' "$flush_t" "$flush_m"
echo "  time ratio zelk-cli / baseline:                     $(ratio "$cli_t" "$base_t")"
echo "  time ratio zelk-cli / baseline flushing each line:  $(ratio "$cli_t" "$flush_t")"
echo "  memory ratio zelk-cli / baseline:                   $(ratio "$cli_m" "$base_m")"

echo "== Window start-up under Xvfb, to the first shown frame"
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "  skipped: Xvfb and xdotool are needed (scripts/setup.sh installs them)"
  exit 0
fi
xvfb_start "$work" 1280x1024x24
unset QT_QPA_PLATFORM

# starts PROGRAM and watches until a visible window named TITLE exists;
# prints "seconds peak_kib" (peak taken over the whole run, which ends
# right after the window is seen)
startup() {
  local title=$1 program=$2
  local start end pid child
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/mem" "$program" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "  $program ended before showing a window" >&2; return 1; fi
    sleep 0.002
  done
  end=$(date +%s.%N)
  child=$(pgrep -P "$pid" || true)
  # Let the first frame settle, then end the program the way a logout does.
  sleep 0.3
  kill -TERM ${child:-$pid} 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(tail -n 1 "$work/mem")"
}
median_of_7() {
  local title=$1 program=$2 times=() mems=() t m
  for _ in 1 2 3 4 5 6 7; do
    read -r t m < <(startup "$title" "$program")
    times+=("$t"); mems+=("$m")
  done
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 4p)
  m=$(printf '%s\n' "${mems[@]}" | sort -n | sed -n 4p)
  echo "$t $m"
}

if [ ! -x "$build/bench/zelk_minimal_window" ]; then
  echo "  skipped: $build/bench/zelk_minimal_window is not built (needs ZELK_BUILD_GUI=ON)"
  exit 0
fi
read -r min_t min_m < <(median_of_7 '^Baseline window$' "$build/bench/zelk_minimal_window")
printf '  minimal window      %6.3f s  %8d KiB peak\n' "$min_t" "$min_m"
if [ ! -x "$build/app/zelk" ]; then
  echo "  the real window $build/app/zelk does not exist yet: no comparison"
  exit 0
fi
read -r zelk_t zelk_m < <(median_of_7 'Zelk 1\.20$' "$build/app/zelk")
printf '  zelk                %6.3f s  %8d KiB peak\n' "$zelk_t" "$zelk_m"
echo "  start-up ratio zelk / minimal window: $(ratio "$zelk_t" "$min_t")"
echo "  memory ratio zelk / minimal window:   $(ratio "$zelk_m" "$min_m")"
