#!/usr/bin/env bash
# Speed and memory of zelk-cli against the I/O floor, side by side in one
# run. Not a test: it prints figures and asserts nothing.
#
# The floor is readsum (the least a batch calculator must do: read the
# input in blocks and print a number for each line), built here from the
# shared baselines. Two seeded corpora of formula lines (bench/make_corpus.py:
# plain formulas; hydrates with operator lines, faults and command words)
# are fed to zelk-cli --jobs 1, zelk-cli --jobs 0 and readsum, and to
# zelk-cli --format tsv and --format json (rows with the composition) with
# one job and with all cores; each is run several times, and the median wall
# time, its ratio to readsum's and the peak memory are printed. Then the same for lines of 64 KiB, and one line
# of 100 MB: zelk-cli's peak memory against the line's length.
#
#   ZELK_BUILD_DIR    the build folder (default: build in the repository)
#   ZELK_SHARED       the folder of the shared baselines (default: ../shared
#                     next to the repository); readsum.cpp is in its bench/
#   ZELK_CLI_BEFORE   another zelk-cli to time as well (an older build); its
#                     results are compared with this one's --exact results
#   SPEED_LINES       lines per corpus (default 1000000)
#   SPEED_RUNS        runs per program and corpus (default 7)
set -euo pipefail
. "$(dirname "$0")/common.sh"
lines=${SPEED_LINES:-1000000}
runs=${SPEED_RUNS:-7}
before=${ZELK_CLI_BEFORE:-}

bench_need cli_speed /usr/bin/time g++ python3 cmp
if [ ! -f "$shared/bench/readsum.cpp" ]; then
  echo "cli_speed: $shared/bench/readsum.cpp not found; set ZELK_SHARED" >&2
  exit 1
fi
cmake --build "$build" --target zelk-cli >/dev/null
cli=$build/app/zelk-cli
g++ -O2 -o "$work/readsum" "$shared/bench/readsum.cpp"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
cp "$root/MW.DAT" "$work/"
cd "$work"

# runs PROGRAM ARGS... on $input; prints "microseconds peak_kib". The time is
# taken without /usr/bin/time in between (bash's clock, no process started
# for it); the peak memory comes from a run of its own under /usr/bin/time.
measure() {
  local start end
  start=${EPOCHREALTIME/./}
  "$@" <"$input" >"$work/out" 2>"$work/err" || true
  end=${EPOCHREALTIME/./}
  /usr/bin/time -f '%M' -o "$work/mem" "$@" <"$input" >/dev/null 2>&1 || true
  echo "$(( end - start )) $(tail -n 1 "$work/mem")"
}
# the median time and the median peak memory of $runs runs
median() {
  local times=() mems=() t m
  for _ in $(seq "$runs"); do
    read -r t m < <(measure "$@")
    times+=("$t"); mems+=("$m")
  done
  local mid=$(( (runs + 1) / 2 ))
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "${mid}p")
  m=$(printf '%s\n' "${mems[@]}" | sort -n | sed -n "${mid}p")
  echo "$t $m"
}
row() {  # NAME MICROSECONDS PEAK_KIB FLOOR_MICROSECONDS
  awk -v n="$1" -v t="$2" -v m="$3" -v f="$4" \
    'BEGIN { printf "  %-22s %9.1f ms %8.2f x %9.1f MiB\n", n, t / 1000, t / f, m / 1024 }'
}

echo "zelk-cli ($build_type build in $build) against readsum (g++ -O2), $lines lines, median of $runs runs"
echo "  on $(nproc) cores; --jobs 0 uses them all"
for kind in plain hydrates; do
  input=$work/$kind.txt
  python3 "$root/bench/make_corpus.py" "$kind" "$lines" 1 >"$input"
  echo
  echo "== $kind: $(wc -c <"$input") bytes"
  printf '  %-22s %12s %10s %13s\n' program time "/ readsum" "peak memory"
  read -r floor_t floor_m < <(median "$work/readsum")
  row readsum "$floor_t" "$floor_m" "$floor_t"
  read -r t m < <(median "$cli" --jobs 1)
  row "zelk-cli --jobs 1" "$t" "$m" "$floor_t"
  cp "$work/out" "$work/out.1"; cp "$work/err" "$work/err.1"
  read -r t m < <(median "$cli" --jobs 0)
  row "zelk-cli --jobs 0" "$t" "$m" "$floor_t"
  same=identical
  cmp -s "$work/out" "$work/out.1" && cmp -s "$work/err" "$work/err.1" || same=DIFFERENT
  echo "  outputs of --jobs 0 and --jobs 1: $same"
  for format in tsv json; do
    read -r t m < <(median "$cli" --format "$format" --jobs 1)
    row "--format $format -j 1" "$t" "$m" "$floor_t"
    cp "$work/out" "$work/out.f1"; cp "$work/err" "$work/err.f1"
    read -r t m < <(median "$cli" --format "$format" --jobs 0)
    row "--format $format -j 0" "$t" "$m" "$floor_t"
    same=identical
    cmp -s "$work/out" "$work/out.f1" && cmp -s "$work/err" "$work/err.f1" || same=DIFFERENT
    echo "  outputs of --format $format with --jobs 0 and --jobs 1: $same"
  done
  if [ -n "$before" ]; then
    read -r t m < <(median "$before")
    row "before" "$t" "$m" "$floor_t"
    "$cli" --exact <"$input" >"$work/out.exact" 2>/dev/null || true
    same=identical
    cmp -s "$work/out" "$work/out.exact" || same=DIFFERENT
    echo "  results of before and of --exact: $same"
  fi
done

echo
echo "== 1500 lines of 64 KiB (hydrates of 16384 waters)"
input=$work/long64.txt
python3 -c 'import sys; sys.stdout.write(("H2O+" * 16383 + "H2O\n") * 1500)' >"$input"
printf '  %-22s %12s %10s %13s\n' program time "/ readsum" "peak memory"
read -r floor_t floor_m < <(median "$work/readsum")
row readsum "$floor_t" "$floor_m" "$floor_t"
for jobs in 1 0; do
  read -r t m < <(median "$cli" --jobs "$jobs")
  row "zelk-cli --jobs $jobs" "$t" "$m" "$floor_t"
done

echo
echo "== one line of 100 MB (it begins with a blank, so the evaluator passes over it)"
input=$work/long.txt
{ printf 'H2O\n '; head -c 100000000 /dev/zero | tr '\0' 'x'; printf '\n*2\n'; } >"$input"
for jobs in 1 0; do
  read -r t m < <(measure "$cli" --jobs "$jobs")
  awk -v j="$jobs" -v t="$t" -v m="$m" \
    'BEGIN { printf "  zelk-cli --jobs %s      %9.1f ms  %9.1f MiB peak, %.2f x the line\n", j, t / 1000, m / 1024, m * 1024 / 100000002 }'
done
