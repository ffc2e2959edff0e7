#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the project's sources, with
# the compile commands of the build folder; fails on any warning.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELK_BUILD_DIR:-$root/build}
[ -f "$build/compile_commands.json" ] || "$root/scripts/build.sh"
out=$(run-clang-tidy -p "$build" -quiet -j "$(nproc)" \
    "$root/(formula|elements|runtime|console|board|app|common|batch|tests|tools|bench)/.*\.cpp" 2>&1 || true)
warnings=$(printf '%s\n' "$out" | sed 's/\x1b\[[0-9;]*m//g' | grep -E '(warning|error): ' | sort -u || true)
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    echo "clang-tidy: $(printf '%s\n' "$warnings" | wc -l) findings"
    exit 1
fi
echo "clang-tidy: clean"
