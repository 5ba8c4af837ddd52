#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own: Xvfb chooses a free display number and
# reports it, so parallel runs never take the same one.
#   with_xvfb.sh COMMAND [ARGS...]
set -uo pipefail
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$numfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$numfile"' EXIT
# Xvfb writes the number once the screen accepts connections.
deadline=$((SECONDS + 30))
until [ -s "$numfile" ]; do
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  ((SECONDS < deadline)) || { echo "Xvfb did not report a display in 30 s" >&2; exit 1; }
  sleep 0.05
done
# The screen has no session bus; without an address, D-Bus would start one through it
# (autolaunch), which outlives the test.
DISPLAY=:$(tr -d '[:space:]' <"$numfile") QT_QPA_PLATFORM=xcb \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zorlarip-test-bus "$@"
