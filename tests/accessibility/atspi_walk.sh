#!/usr/bin/env bash
# The accessibility walk, on a display the caller provides (with_xvfb.sh, with_weston.sh):
# a private session bus of its own, the accessibility bus that the AT-SPI bus launcher
# starts for it, the window host with Qt's accessibility switched on, and the walker.
#   atspi_walk.sh HOST_PROGRAM WALKER_SCRIPT
set -euo pipefail
if [ -z "${ZR_WALK_BUS:-}" ]; then
  exec env ZR_WALK_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
host=$1
walker=$2

log=$(mktemp)
# Qt asks the session bus for the accessibility bus, whose launcher D-Bus starts on demand.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$host" >"$log" 2>&1 &
host_pid=$!
trap 'kill "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; rm -f "$log"' EXIT

deadline=$((SECONDS + 30))
until grep -q "window shown" "$log"; do
  if ! kill -0 "$host_pid" 2>/dev/null || ((SECONDS >= deadline)); then
    echo "the window host did not show its window:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done

# Debian's Python, which has the AT-SPI bindings, whatever python3 comes first on the PATH.
status=0
/usr/bin/python3 "$walker" || status=$?
((status == 0)) || { echo "host output:" >&2; cat "$log" >&2; }
exit "$status"
