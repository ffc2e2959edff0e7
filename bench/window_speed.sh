#!/usr/bin/env bash
# Figures of the window on a big console, against a bare text widget doing
# the same work, and its start-up against a minimal window with the same
# controls; all in one run under Xvfb. Not a test: it prints figures and
# ratios and asserts nothing.
#
#  1. A 10 MB console save file of 200,000 CR LF lines (generated, seeded).
#     qtload (from the shared bench folder) times a bare QPlainTextEdit's
#     resume, save and destruction; zelk_window_bench times the real window's
#     Resume, its close with save and destruction, and the console edits
#     beside the bare widget doing the same edit; the real program is sent
#     SIGTERM after a Resume and timed to its end. Medians of WINDOW_RUNS runs.
#  2. Start-up to the first shown frame: zelk against zelk_minimal_window,
#     started in turn, median of WINDOW_STARTS starts each, with the
#     processor time and the peak memory each has used by the time its first
#     frame has settled (read before it is closed: zelk's close saves the
#     console, the minimal window has nothing to do, and neither is start-up).
#
#   ZELK_BUILD_DIR   the build folder (default: build in the repository);
#                    it is configured with -DZELK_BUILD_BENCH=ON if it is not
#   ZELK_SHARED      the shared folder beside the repository (default ../shared)
#   WINDOW_RUNS      runs of each console figure (default 5; 0 skips them)
#   WINDOW_STARTS    starts of each window (default 15)
set -euo pipefail
. "$(dirname "$0")/common.sh"
runs=${WINDOW_RUNS:-5}
starts=${WINDOW_STARTS:-15}

bench_need window_speed Xvfb xdotool
if [ ! -f "$shared/bench/qtload/main.cpp" ]; then
  echo "window_speed: no qtload in $shared/bench/qtload (set ZELK_SHARED)" >&2
  exit 1
fi

bench_configure window_speed zelk_window_bench
cmake --build "$build" --target zelk zelk_window_bench zelk_minimal_window >/dev/null
qtload_build=$build/shared-qtload
cmake -S "$shared/bench/qtload" -B "$qtload_build" -G Ninja >/dev/null
cmake --build "$qtload_build" >/dev/null
qtload=$qtload_build/qtload

xvfb_start "$work" 1280x1024x24 || exit 1
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export ZELK_DATA_DIR=${ZELK_DATA_DIR:-$build/share/zelk}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
if [ "$runs" -gt 0 ]; then
  # The console: formula lines of about 80 characters, each with its result
  # line, some with a Japanese note.
  console=$work/console.txt
  awk 'BEGIN {
    srand(7)
    split("H2O CuSO4 5H2O Ca(OH)2 (NH4)2SO4 C6H12O6 NaCl Al2(SO4)3 18H2O C2H5OH K4Fe(CN)6 " \
          "H2SO4 Mg3(PO4)2 CH3COOH Fe2O3 KMnO4 Na2CO3 C12H22O11 CaCO3", f, " ")
    for (i = 0; i < 100000; i++) {
      line = f[int(rand() * 19) + 1]
      while (length(line) < 84) line = line "+" f[int(rand() * 19) + 1]
      if (i % 50 == 0) line = line " 水和物"
      printf "%s\r\n=  %.6g\r\n", line, rand() * 5000
    }
  }' >"$console"
  echo "== Console of $(wc -l <"$console") lines, $(wc -c <"$console") bytes; medians of $runs runs"

  # One run of each in turn, so that a busy machine slows both alike.
  for _ in $(seq "$runs"); do
    "$qtload" "$console" 1 >>"$work/bare" 2>/dev/null
    "$build/bench/zelk_window_bench" "$console" 1 >>"$work/zelk" 2>/dev/null
  done
  # the median of the figure NAME in FILE
  figure() {
    awk -v n="$1" '$1 == n { print $2 }' "$2" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
  }
  row() { printf '  %-34s %9.1f ms %9.1f ms   %s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"; }
  printf '  %-34s %12s %12s   %s\n' "" "zelk" "bare" "ratio"
  row "Resume (load to first paint)" "$(figure resume "$work/zelk")" "$(figure resume "$work/bare")"
  row "close: save" "$(figure save "$work/zelk")" "$(figure save "$work/bare")"
  row "close: destruction" "$(figure destroy "$work/zelk")" "$(figure destroy "$work/bare")"
  bare_close=$(awk -v a="$(figure save "$work/bare")" -v b="$(figure destroy "$work/bare")" 'BEGIN { print a + b }')
  row "close with save, to the end" "$(figure close "$work/zelk")" "$bare_close"
  # The real program: Resume clicked, then SIGTERM, timed to the end of the
  # process (the close saves the console as every close does).
  mkdir "$work/real"
  cp "$ZELK_DATA_DIR/MW.DAT" "$work/real/"
  for _ in $(seq "$runs"); do
    cp "$console" "$work/real/Zelk.\$\$\$"
    (cd "$work/real" && exec "$build/app/zelk") >/dev/null 2>&1 &
    pid=$!
    win=$(xdotool search --sync --onlyvisible --name 'Zelk [0-9.]*$' 2>/dev/null | head -n1)
    sleep 0.3
    # Resume sits at 3330, 2720 twips in the window of its first size.
    xdotool mousemove --window "$win" $((3330 / 15 + 20)) $((2720 / 15 + 10)) click 1
    # Resumed when the process stops using the processor.
    before=-1
    while now=$(awk '{ print $14 + $15 }' "/proc/$pid/stat") && [ "$now" != "$before" ]; do
      before=$now
      sleep 0.2
    done
    start=$(date +%s.%N)
    kill -TERM "$pid"
    wait "$pid" || true
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "sigterm %.1f\n", (b - a) * 1000 }' >>"$work/zelk"
    if [ "$(wc -c <"$work/real/Zelk.\$\$\$")" -le "$(wc -c <"$console")" ]; then
      echo "window_speed: the Resume click did not reach the window; the SIGTERM figure is not one of a full console" >&2
    fi
  done
  row "SIGTERM to the end of the process" "$(figure sigterm "$work/zelk")" "$bare_close"
  for edit in clr:CLR clear:'"clear" + Enter' enter_first:'Enter on the first line' \
              type_end:'a key typed at the end' enter_end:'Enter at the end'; do
    name=${edit%%:*}
    row "${edit#*:}" "$(figure "$name" "$work/zelk")" "$(figure "bare_$name" "$work/zelk")"
  done
fi

echo "== Start-up under Xvfb, to the first shown frame; median of $starts starts"
# starts PROGRAM in $work/folder and watches until a visible window named
# TITLE exists; prints "seconds peak_kib cpu_seconds": the time until the
# window is seen, then, once its first frame has settled, the peak memory
# (VmHWM) and the processor time of all its threads (schedstat, in
# nanoseconds) so far; the processor time is the steadier figure on a busy
# machine. The program is closed only after that.
mkdir "$work/folder"
cp "$ZELK_DATA_DIR/MW.DAT" "$work/folder/"
startup() {
  local title=$1 program=$2 start end pid peak cpu
  start=$(date +%s.%N)
  (cd "$work/folder" && exec "$program") >"$work/start.log" 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "window_speed: $program ended before showing a window: $(tail -n 3 "$work/start.log")" >&2
      return 1
    fi
    sleep 0.002
  done
  end=$(date +%s.%N)
  sleep 0.3
  peak=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status")
  cpu=$(cat "/proc/$pid"/task/*/schedstat | awk '{ ns += $1 } END { printf "%.4f", ns / 1e9 }')
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')" "$peak" "$cpu"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# One start of each in turn, after one of each that warms the caches.
startup '^Baseline window$' "$build/bench/zelk_minimal_window" >/dev/null
startup 'Zelk [0-9.]*$' "$build/app/zelk" >/dev/null
for _ in $(seq "$starts"); do
  startup '^Baseline window$' "$build/bench/zelk_minimal_window" >>"$work/minimal"
  startup 'Zelk [0-9.]*$' "$build/app/zelk" >>"$work/zelk-start"
done
min_t=$(awk '{ print $1 }' "$work/minimal" | median)
min_m=$(awk '{ print $2 }' "$work/minimal" | median)
zelk_t=$(awk '{ print $1 }' "$work/zelk-start" | median)
zelk_m=$(awk '{ print $2 }' "$work/zelk-start" | median)
min_c=$(awk '{ print $3 }' "$work/minimal" | median)
zelk_c=$(awk '{ print $3 }' "$work/zelk-start" | median)
printf '  %-34s %12s %12s   %s\n' "" "zelk" "minimal" "ratio"
printf '  %-34s %10.3f s %10.3f s   %s\n' "start-up" "$zelk_t" "$min_t" "$(ratio "$zelk_t" "$min_t")"
printf '  %-34s %10.4f s %10.4f s   %s\n' "processor time" "$zelk_c" "$min_c" "$(ratio "$zelk_c" "$min_c")"
printf '  %-34s %8d KiB %8d KiB   %s\n' "peak memory" "$zelk_m" "$min_m" "$(ratio "$zelk_m" "$min_m")"
