#!/usr/bin/env bash
# Builds Zelk and runs every test: the test suites, then clang-tidy, the sanitizer build
# and the fuzz targets when their scripts are present.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELK_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
for extra in tidy.sh test-sanitize.sh fuzz.sh; do
  if [ -x "$root/scripts/$extra" ]; then
    "$root/scripts/$extra"
  fi
done
