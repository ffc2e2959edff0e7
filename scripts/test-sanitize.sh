#!/usr/bin/env bash
# Builds everything with clang under AddressSanitizer (leak checking on) and
# UndefinedBehaviorSanitizer, and runs the whole test suite. Fails on any
# failed test and on any sanitizer report, also one from a child process
# whose exit status a test does not look at: every report is written to a
# file under <build>/sanitizer-reports/, and any file there fails the run.
#
#   ZELK_SANITIZE_BUILD_DIR   build folder (default build-asan in the
#                             repository; a relative path is taken from the
#                             repository root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELK_SANITIZE_BUILD_DIR:-build-asan}
case $build in /*) ;; *) build=$root/$build ;; esac

if ! command -v clang++ >/dev/null 2>&1; then
  echo "test-sanitize: clang++ is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

reports=$build/sanitizer-reports
mkdir -p "$build"
rm -rf "$reports"
mkdir -p "$reports"

# Set for the build too: test discovery runs the test programs.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$root/tests/robustness/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export QT_QPA_PLATFORM=offscreen

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_SANITIZE=ON \
    -DZELK_BUILD_GUI=ON -DZELK_BUILD_BENCH=OFF >/dev/null
fi
status=0
cmake --build "$build" || status=$?
if [ $status -eq 0 ]; then
  (cd "$build" && ctest --output-on-failure -j "$(nproc)") || status=$?
fi

shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  echo "test-sanitize: ${#found[@]} sanitizer report(s):" >&2
  for f in "${found[@]}"; do
    echo "---- $f" >&2
    head -n 60 "$f" >&2
  done
  status=1
fi
if [ $status -eq 0 ]; then
  echo "test-sanitize: all tests passed without a sanitizer report"
fi
exit $status
