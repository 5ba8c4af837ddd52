#!/usr/bin/env bash
# Runs a command on a headless Wayland compositor of its own (weston, pixman renderer), as
# with_xvfb.sh does on X11: a private runtime folder holds the compositor's socket, so
# parallel runs never meet. With --debug the compositor also offers its screenshot protocol
# (weston-screenshooter) to its clients.
#   with_weston.sh [--debug] COMMAND [ARGS...]
set -uo pipefail
debug=()
if [ "${1:-}" = --debug ]; then
  debug=(--debug)
  shift
fi
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=zr-weston
XDG_RUNTIME_DIR=$runtime weston -Bheadless-backend.so --use-pixman --width=1024 --height=768 \
  --idle-time=0 -S"$socket" "${debug[@]}" >"$runtime/weston.log" 2>&1 &
weston=$!
trap 'kill "$weston" 2>/dev/null; wait "$weston" 2>/dev/null; rm -rf "$runtime"' EXIT
# The socket appears once the compositor listens.
deadline=$((SECONDS + 30))
until [ -S "$runtime/$socket" ]; do
  kill -0 "$weston" 2>/dev/null || { echo "weston did not start:" >&2; cat "$runtime/weston.log" >&2; exit 1; }
  ((SECONDS < deadline)) || { echo "weston did not listen in 30 s" >&2; exit 1; }
  sleep 0.05
done
# Whether the compositor offers a seat: what needs one (activation, the clipboard) is
# skipped without it.
seat=0
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket timeout 10 weston-info 2>/dev/null |
  grep -q "interface: 'wl_seat'" && seat=1
# No X display to fall back to; no session bus either (see with_xvfb.sh). The headless back
# end offers no seat (weston-info lists no wl_seat), and Qt 6.4's Wayland text-input context
# reads the missing seat when it draws a text box's caret, which ends the program; the
# compose input context, Qt's own, takes its place, as an input method of the desktop would.
run() {
  env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
    ZR_WAYLAND_SEAT=$seat QT_IM_MODULE=compose DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zorlarip-test-bus "$@"
}
# Qt 6.4's Wayland client destroys a window's frame callback on two threads at once when the
# window goes while the compositor answers it (QWaylandWindow::reset against the frame
# thread's listener, no lock between them): the process aborts in wl_proxy_unref or crashes
# after "QMutex: destroying locked mutex". The tests close boxes only once their frame is
# presented (support/presented_frame.h), which leaves the windows a test deletes at its end.
# A crash with that signature, and no other failure, runs the command once more, and says so.
output=$(mktemp)
run "$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
if { [ "$status" -eq 134 ] || [ "$status" -eq 139 ]; } &&
  grep -qE "wl_proxy_unref|QMutex: destroying locked mutex" "$output" && ! grep -q "^\[  FAILED  \]" "$output"; then
  echo "with_weston.sh: the client crashed in Qt's Wayland frame-callback race (exit $status); running it once more" >&2
  run "$@"
  status=$?
fi
rm -f "$output"
exit "$status"
