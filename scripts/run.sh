#!/usr/bin/env bash
# Builds Zelk and starts its window in the project folder, where MW.DAT is.
# The window needs a desktop session (a display); without one, the
# command-line front end zelk-cli works all the same.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
cd "$root"
cli="${ZELK_BUILD_DIR:-build}/app/zelk-cli"
if [ ! -x "${ZELK_BUILD_DIR:-build}/app/zelk" ]; then
  # Built without the desktop window: a few sample lines through zelk-cli.
  exec "$cli" -e H2O -e CuSO4+5H2O -e 'Ca(OH)2' -e '*2' "$@"
fi
# Without a display the program says so itself; started plainly, this
# script says the same and where zelk-cli is. (With options the program
# answers them: a usage error, --help, -platform.)
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set);" \
    "start it in a desktop session, or use zelk-cli, which needs none: $cli -e CuSO4+5H2O" >&2
  exit 1
fi
exec "${ZELK_BUILD_DIR:-build}/app/zelk" "$@"
