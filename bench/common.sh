# The opening the speed scripts share. Source it from a bash script in bench/
# run with set -euo pipefail. It sets
#   root    the repository
#   build   the build folder: $ZELK_BUILD_DIR, taken from the repository when
#           relative; default build in the repository
#   shared  the shared baselines beside the repository: $ZELK_SHARED, default
#           ../shared
#   work    a fresh folder, removed at exit
# and stops the X server at exit if the script started one (xvfb_start, from
# tests/support/xvfb.sh, is there to use). Then:
#   bench_need NAME TOOL...
#       Exits, saying so, when one of the TOOLs is missing; NAME is the
#       script's name for the message.
#   bench_configure NAME TARGET
#       Configures the build folder with -DZELK_BUILD_BENCH=ON unless its
#       build has TARGET (a file under bench/) already.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZELK_BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
shared=${ZELK_SHARED:-$root/../shared}
work=$(mktemp -d)
. "$root/tests/support/xvfb.sh"
bench_cleanup() {
  xvfb_stop
  rm -rf "$work"
}
trap bench_cleanup EXIT

bench_need() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$name: $tool is needed (scripts/setup.sh installs it)" >&2
      exit 1
    fi
  done
}

bench_configure() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_BUILD_BENCH=ON >/dev/null
  elif ! grep -q "^build bench/$2" "$build/build.ninja"; then
    echo "$1: configuring $build with -DZELK_BUILD_BENCH=ON"
    cmake "$build" -DZELK_BUILD_BENCH=ON >/dev/null
  fi
}
