#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on
# a copy of its seed corpus. Fails when any target finds an input that
# crashes it, trips a sanitizer or fails one of its checks; the input is then
# left in the build folder under fuzz-out/<target>/ (libFuzzer names it
# crash-*, leak-*, timeout-* or oom-*).
#
#   ZELK_FUZZ_SECONDS     seconds per target (default 45)
#   ZELK_FUZZ_BUILD_DIR   build folder (default build-fuzz in the repository;
#                         a relative path is taken from the repository root)
#   ZELK_FUZZ_JOBS        parallel fuzzing processes per target (default 1)
#   ZELK_FUZZ_TARGETS     which targets (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELK_FUZZ_BUILD_DIR:-build-fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
seconds=${ZELK_FUZZ_SECONDS:-45}
jobs=${ZELK_FUZZ_JOBS:-1}
targets=${ZELK_FUZZ_TARGETS:-engine tokens loaddat save_file line_entry batch}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_FUZZ=ON \
    -DZELK_BUILD_GUI=OFF -DZELK_BUILD_BENCH=OFF -DZELK_BUILD_TESTS=OFF >/dev/null
fi
build_targets=()
for t in $targets; do build_targets+=("fuzz_$t"); done
cmake --build "$build" --target "${build_targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# Longer inputs where length matters: lines long enough for the evaluator's
# indexes, data files long enough for 200 records.
max_len() {
  case $1 in
    engine) echo 12000 ;;
    loaddat) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

status=0
pids=()
for t in $targets; do
  out=$build/fuzz-out/$t
  rm -rf "$out"
  mkdir -p "$out/corpus"
  cp "$root/fuzz/corpus/$t"/* "$out/corpus/"
  if [ -d "$root/fuzz/regressions/$t" ]; then
    cp "$root/fuzz/regressions/$t"/* "$out/corpus/"
  fi
  dict=()
  parallel=()
  if [ "$jobs" -gt 1 ]; then parallel=(-jobs="$jobs" -workers="$jobs"); fi
  case $t in engine|line_entry|batch) dict=(-dict="$root/fuzz/engine.dict") ;; esac
  (
    # The targets that need a working folder make their own; run from here
    # so that nothing else lands in the source tree.
    cd "$out"
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len="$(max_len "$t")" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 "${parallel[@]}" \
      -artifact_prefix="$out/" "${dict[@]}" "$out/corpus" >"$out/log" 2>&1
  ) &
  pids+=("$!:$t")
done
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  t=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-out/$t"/*log* | awk '{s+=$2} END {print s+0}')
    echo "fuzz: $t: $runs runs, no failure"
  else
    status=1
    echo "fuzz: $t FAILED; input and log in $build/fuzz-out/$t" >&2
    tail -n 40 "$build/fuzz-out/$t/log" >&2 || true
  fi
done
exit $status
