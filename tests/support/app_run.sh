# The frame of the scripts that start the installed or built program as a
# plain process, on a private X server where needed. Source it from a bash
# script run with set -euo pipefail, once $tmp names a fresh folder of the
# script's own. At exit it kills the program still running ($app_pid), stops
# the X server and removes $tmp.
#
#   app_wait_end TENTHS
#       Waits at most TENTHS tenths of a second for $app_pid to end. Its exit
#       status goes to $app_status, left empty when it still runs.

app_pid=
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

app_cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -KILL "$app_pid" 2>/dev/null || true
  fi
  xvfb_stop
  rm -rf "$tmp"
}
trap app_cleanup EXIT

app_wait_end() {
  app_status=
  for _ in $(seq "$1"); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      set +e
      wait "$app_pid"
      app_status=$?
      set -e
      break
    fi
    sleep 0.1
  done
}
