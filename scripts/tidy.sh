#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the project's sources, with
# the compile commands of the build folder ($ZELK_BUILD_DIR, default build/).
# Fails on any finding, and when clang-tidy is missing, cannot run or checks
# no file at all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELK_BUILD_DIR:-$root/build}
for tool in run-clang-tidy clang-tidy; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "clang-tidy: $tool is not on PATH (scripts/setup.sh installs the clang-tidy package)" >&2
        exit 1
    fi
done
[ -f "$build/compile_commands.json" ] || "$root/scripts/build.sh"

files_regex="$root/(formula|elements|runtime|common|desktop|console|board|batch|app|tests|tools|bench|fuzz)/.*\.cpp"
checked=$(grep -cE "\"file\": \"$files_regex\"" "$build/compile_commands.json" || true)
if [ "${checked:-0}" -eq 0 ]; then
    echo "clang-tidy: no source file of the project in $build/compile_commands.json" >&2
    exit 1
fi

status=0
out=$(run-clang-tidy -p "$build" -quiet -j "$(nproc)" "$files_regex" 2>&1) || status=$?
# The analyser takes a call that Qt queues for its event loop (a timer's or a
# queued call's functor, which Qt frees once it has run) for a leak inside
# Qt's own headers: those reports are not findings in this code.
findings=$(printf '%s\n' "$out" | sed 's/\x1b\[[0-9;]*m//g' | grep -E '(warning|error): ' |
    grep -vE '^/usr/include/[^:]*/qt6/[^:]*:[0-9]+:[0-9]+: warning: Potential memory leak \[clang-analyzer-cplusplus.NewDeleteLeaks\]$' |
    sort -u || true)
if [ -n "$findings" ]; then
    printf '%s\n' "$findings"
    echo "clang-tidy: $(printf '%s\n' "$findings" | wc -l) findings" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    printf '%s\n' "$out" | tail -n 20 >&2
    echo "clang-tidy: run-clang-tidy failed with status $status" >&2
    exit 1
fi
echo "clang-tidy: clean ($checked files)"
