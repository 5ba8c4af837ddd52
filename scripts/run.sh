#!/usr/bin/env bash
# Runs Zorla Rip against the stand-in Zorla site on loopback: installs what is missing,
# builds the program with the stand-in's address compiled in, starts the stand-in site,
# opens the window and stops the site again when the window closes.
#
# Without a display ($DISPLAY empty) the real window runs on a virtual screen (Xvfb) and is
# driven through one whole download as a user would (xdotool types and presses keys): the
# song address is pasted, the download button pressed, the file named in the save dialog.
# The song is saved into the folder run.sh was started from; pictures of the progress frame
# during the transfer and of the completion report are saved under build-run/.
#
# With ZORLARIP_DEMO_WAYLAND=1 the same download runs natively on a headless Wayland
# compositor instead (weston, started by tests/support/with_weston.sh), display or not.
# That compositor has no seat, so no key reaches the window: scripts/demo-drive-wayland.py
# drives it through the accessibility bus, as an assistive program does (the address comes
# on the program's command line), and the pictures are the compositor's screenshots.
#
#   ZORLA_DEMO_PORT        first port tried for the stand-in site (default 18734; the next
#                          free one is taken when it is busy)
#   ZORLARIP_DEMO_WAYLAND  1: the demo on a headless Wayland compositor
set -euo pipefail
START_DIR=$PWD
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-run
APP=$BUILD/bin/ZorlaRip
SITE=$BUILD/bin/standin-site
MP3INFO=$BUILD/bin/mp3-info

# Only what this demo uses: the program's build and the stand-in site, with a virtual X
# screen or a headless compositor and what drives the window there. The package manager's
# progress goes to a log; only a failure shows it.
mkdir -p "$BUILD"
PACKAGE_SET=demo
[ "${ZORLARIP_DEMO_WAYLAND:-}" = 1 ] && PACKAGE_SET=demo-wayland
echo "==== Debian packages (log: $BUILD/install-deps.log) ===="
if ! bash scripts/install-deps.sh "$PACKAGE_SET" >"$BUILD/install-deps.log" 2>&1; then
  cat "$BUILD/install-deps.log" >&2
  echo "run.sh: installing the Debian packages failed" >&2
  exit 1
fi

# A TCP port someone listens on, from the kernel's socket tables (no extra tool needed). A
# kernel without IPv6 has no tcp6 table; only the tables that exist are read.
port_in_use() {
  local hex table tables=()
  hex=$(printf ':%04X' "$1")
  for table in /proc/net/tcp /proc/net/tcp6; do
    [ -r "$table" ] && tables+=("$table")
  done
  if ((${#tables[@]} == 0)); then
    echo "run.sh: no socket table under /proc/net" >&2
    exit 1
  fi
  awk -v p="$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' "${tables[@]}"
}

# The site's address is compiled into the program, so the port is chosen before building.
PORT=${ZORLA_DEMO_PORT:-18734}
while port_in_use "$PORT"; do
  PORT=$((PORT + 1))
  if ((PORT > 65535)); then
    echo "run.sh: no free port found" >&2
    exit 1
  fi
done
SITE_URL="http://127.0.0.1:$PORT/"

echo "==== building (site address $SITE_URL) ===="
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLARIP_BUILD_BENCH=OFF -DZORLARIP_BUILD_TESTS=OFF \
  -DZORLA_SITE_URL="$SITE_URL" >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target ZorlaRip zorlarip-get standin-site mp3-info

# The stand-in serves its demo songs under the server directories the program ships with,
# at a pace that lets the progress be seen for a second or two.
SITE_LOG=$BUILD/standin-site.log
"$SITE" --port "$PORT" --dirs-file "$BUILD/bin/dirs.dat" --frames 1500 --pace 16384:40 \
  >"$SITE_LOG" 2>&1 &
SITE_PID=$!
stop_site() {
  if kill -0 "$SITE_PID" 2>/dev/null; then
    kill "$SITE_PID" 2>/dev/null || true
    wait "$SITE_PID" 2>/dev/null || true
  fi
}
trap stop_site EXIT

for _ in $(seq 1 100); do
  port_in_use "$PORT" && break
  if ! kill -0 "$SITE_PID" 2>/dev/null; then
    echo "run.sh: the stand-in site did not start:" >&2
    cat "$SITE_LOG" >&2
    exit 1
  fi
  sleep 0.1
done
port_in_use "$PORT" || { echo "run.sh: the stand-in site is not listening on $PORT" >&2; exit 1; }

echo
echo "Stand-in Zorla site running at $SITE_URL with these songs:"
grep 'song.php' "$SITE_LOG" || true
echo
echo "The window opens with this song page address in its \"Zorla URL\" box; press the download button:"
echo "    ${SITE_URL}song.php?id=1003"
echo "(the demo songs sit under different server directories; 1003 is found in the third one)"
echo

# The program starts in the folder run.sh was started from, where the save dialog opens.
cd "$START_DIR"
SONG="${SITE_URL}song.php?id=1003"
if [ "${ZORLARIP_DEMO_WAYLAND:-}" != 1 ] && [ -n "${DISPLAY:-}" ]; then
  echo "From another terminal, while the window is open (the site stops with it), the same from"
  echo "the command line:"
  echo "    $BUILD/bin/zorlarip-get ${SITE_URL}song.php?id=1001 ${SITE_URL}song.php?id=1002"
  echo
  "$APP" "$SONG"
  exit 0
fi

# The demo saves the song here without replacing a file the user already has: the first
# free name is taken. The save prompt adds the ".mp3".
name=zorla-demo
n=1
while [ -e "$START_DIR/$name.mp3" ]; do n=$((n + 1)); name=zorla-demo-$n; done
if [ "${ZORLARIP_DEMO_WAYLAND:-}" = 1 ]; then
  # A private session bus of its own, through which D-Bus starts the accessibility bus.
  bash "$ROOT/tests/support/with_weston.sh" --debug dbus-run-session -- \
    /usr/bin/python3 "$ROOT/scripts/demo-drive-wayland.py" "$APP" "$SONG" "$START_DIR/$name" "$BUILD"
else
  bash "$ROOT/scripts/demo-drive.sh" "$APP" "$SONG" "$START_DIR/$name" "$BUILD"
fi

echo
echo "Saved song:             $START_DIR/$name.mp3"
echo "Progress frame picture: $BUILD/progress.png"
echo "Report picture:         $BUILD/report.png"
echo "What the tag library reads from the song:"
"$MP3INFO" "$START_DIR/$name.mp3"
echo
echo "The stand-in site stopped with the demo. To try the terminal command against it, start it"
echo "again and point zorlarip-get at it:"
echo "    $SITE --port $PORT --dirs-file $BUILD/bin/dirs.dat &"
echo "    $BUILD/bin/zorlarip-get ${SITE_URL}song.php?id=1001 ${SITE_URL}song.php?id=1002"
