#!/usr/bin/env bash
# Runs Zorla Rip against the stand-in Zorla site on loopback: installs what is missing,
# builds the program with the stand-in's address compiled in, starts the stand-in site,
# opens the window and stops the site again when the window closes.
#
# Without a display ($DISPLAY empty) the window runs under xvfb-run for a few seconds and a
# screenshot of it is saved instead.
#
#   ZORLA_DEMO_PORT    first port tried for the stand-in site (default 18734; the next free
#                      one is taken when it is busy)
#   ZORLA_DEMO_SECONDS how long the window runs without a display (default 5)
set -euo pipefail
START_DIR=$PWD
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-run
APP=$BUILD/bin/ZorlaRip
SITE=$BUILD/bin/standin-site
SHOT=$BUILD/screenshot.png

bash scripts/install-deps.sh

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
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORLARIP_BUILD_BENCH=OFF \
  -DZORLA_SITE_URL="$SITE_URL" >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target ZorlaRip standin-site

# The stand-in serves its demo songs under the server directories the program ships with.
SITE_LOG=$BUILD/standin-site.log
"$SITE" --port "$PORT" --dirs-file "$BUILD/bin/dirs.dat" >"$SITE_LOG" 2>&1 &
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
echo "Paste this song page address into the window's \"Zorla URL\" box and press the download button:"
echo "    ${SITE_URL}song.php?id=1003"
echo "(the demo songs sit under different server directories; 1003 is found in the third one)"
echo

# The program starts in the folder run.sh was started from, where the save dialog opens.
cd "$START_DIR"
if [ -n "${DISPLAY:-}" ]; then
  "$APP"
  exit 0
fi

SECONDS_SHOWN=${ZORLA_DEMO_SECONDS:-5}
echo "No display (\$DISPLAY is empty): running the window under xvfb-run for ${SECONDS_SHOWN}s;"
echo "a screenshot is saved to $SHOT"
FBDIR=$(mktemp -d)
trap 'stop_site; rm -rf "$FBDIR"' EXIT
# Xvfb keeps its screen in a file under -fbdir (an X window dump), read while the window runs.
xvfb-run -a -s "-screen 0 800x600x24 -fbdir $FBDIR" bash -c '
  app=$1 fbdir=$2 shot=$3 seconds=$4
  "$app" &
  pid=$!
  sleep "$seconds"
  status=0
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "run.sh: the window closed by itself" >&2
    status=1
  fi
  xwdtopnm "$fbdir/Xvfb_screen0" 2>/dev/null | pnmtopng >"$shot" || status=1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit "$status"
' run-window "$APP" "$FBDIR" "$SHOT" "$SECONDS_SHOWN"
echo "Screenshot saved: $SHOT"
