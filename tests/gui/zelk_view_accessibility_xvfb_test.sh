#!/usr/bin/env bash
# The message strip's alerts as assistive technology gets them: the window
# tests' own program on a private X server, with a private session bus whose
# accessibility bus says a screen reader listens, so that the toolkit's
# accessibility is active as on a desktop with one.
#
#   SCRIPT VIEW-TESTS
#
# VIEW-TESTS is zelk_view_tests; its test of the alerts is run, and this
# script fails when that test fails or is skipped.
set -u
tests=$1
work=$(mktemp -d)
. "$(dirname "$0")/../support/xvfb.sh"
trap 'xvfb_stop; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/out.log" 2>/dev/null; exit 1; }

command -v dbus-run-session >/dev/null || fail "dbus-run-session is not installed (scripts/setup.sh installs it)"
[ -x /usr/libexec/at-spi-bus-launcher ] || fail "at-spi2-core is not installed (scripts/setup.sh installs it)"
xvfb_start "$work" 2>&1 || fail "no X server"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c '
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
        string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null || exit 3
    exec "$1" --gtest_filter=InView.the_message_strip_announces_each_message_as_an_alert' _ "$tests" \
    >"$work/out.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the test ended with status $status"
grep -q '^\[  PASSED  \] 1 test' "$work/out.log" || fail "the test did not run (skipped: accessibility stayed off)"
echo "the message strip's alerts: passed"
