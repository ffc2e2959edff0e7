#!/usr/bin/env bash
# Builds Zelk and starts it in the project folder, where MW.DAT is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
cd "$root"
if [ -x build/app/zelk ]; then
  exec build/app/zelk "$@"
fi
# Without the desktop window: a few sample lines through the command-line front end.
exec build/app/zelk-cli -e H2O -e CuSO4+5H2O -e 'Ca(OH)2' -e '*2' "$@"
