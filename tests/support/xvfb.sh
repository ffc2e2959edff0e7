# A private X server for the scripts that drive Zelk's windows from outside.
# Source this file from a bash script, then:
#
#   xvfb_start FOLDER [SCREEN]
#       Starts Xvfb on a display number it picks itself (-displayfd: the
#       first free one), waits until it accepts clients and exports DISPLAY.
#       Its log is FOLDER/xvfb.log. SCREEN defaults to 1024x768x24. Returns
#       non-zero, with the log on stderr, when the server does not start.
#   xvfb_stop
#       Stops the server and waits for it; harmless when none runs. Call it
#       from the script's exit trap.

xvfb_pid=

xvfb_start() {
  local folder=$1 screen=${2:-1024x768x24}
  : >"$folder/display"
  # -noreset: by default the server starts itself afresh whenever its last
  # client leaves, and a program connecting meanwhile is refused ("could not
  # connect to display"); the scripts start one program right after another.
  Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp 3>"$folder/display" >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # The number is written, with a line break, once the server is ready.
  for _ in $(seq 100); do
    [ "$(wc -l <"$folder/display")" -gt 0 ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  local number
  number=$(tr -dc 0-9 <"$folder/display")
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$folder/xvfb.log" >&2
    xvfb_stop
    return 1
  fi
  export DISPLAY=:$number
}

xvfb_stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}
