#!/usr/bin/env bash
# Drives the real window through one download on a virtual screen, as a user would: pastes
# the song address, presses the download button, names the file in the save dialog, and
# waits for the completion report. Pictures of the progress frame and of the report are
# taken on the way. Called by run.sh when there is no display.
#
# Usage: demo-drive.sh APP SONG_ADDRESS SAVE_AS PICTURE_FOLDER
#   SAVE_AS: the path typed into the save dialog, which adds ".mp3"
set -euo pipefail
APP=$1 SONG=$2 SAVE_AS=$3 PICTURES=$4
PROGRESS_SHOT=$PICTURES/progress.png
REPORT_SHOT=$PICTURES/report.png
TITLE='^Zorla Rip v\.1\.0$'

# A free display number, and the virtual screen on it.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  kill "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# Waits up to $1 seconds for a visible window whose name matches $2 and is not $3; prints it.
wait_window() {
  local deadline=$((SECONDS + $1)) id
  while ((SECONDS < deadline)); do
    for id in $(xdotool search --onlyvisible --name "$2" 2>/dev/null); do
      [ "$id" != "${3:-}" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# A picture of one window (a window of its own is drawn whole even with no window manager).
shoot() { xwd -silent -id "$1" | xwdtopnm 2>/dev/null | pnmtopng >"$2"; }

echo "No display: driving the window on a virtual screen ($DISPLAY)."
"$APP" &
APP_PID=$!
WIN=$(wait_window 30 "$TITLE") || { echo "demo: the window did not open" >&2; exit 1; }
xdotool windowfocus --sync "$WIN"
sleep 0.3
# The search box has the focus; two tabs reach the address box.
xdotool key --delay 50 Tab Tab
xdotool type --delay 2 "$SONG"
xdotool key alt+l          # untick "Launch MP3 after download": no player on a virtual screen
echo "Pasted $SONG, pressing \"Download & Save To Disk!!! >>\""
xdotool key alt+d

DIALOG=$(wait_window 30 '^Show Save$') || { echo "demo: the save dialog did not open" >&2; exit 1; }
xdotool windowfocus --sync "$DIALOG"
sleep 0.3
xdotool type --delay 2 "$SAVE_AS"
xdotool key Return
echo "Saving as $SAVE_AS.mp3"

# The stand-in sends the song over a second or two: catch the progress frame on the way,
# once the dialog is gone and the bar has grown a little.
for _ in $(seq 1 100); do
  xdotool search --onlyvisible --name '^Show Save$' >/dev/null 2>&1 || break
  sleep 0.05
done
sleep 0.7
shoot "$WIN" "$PROGRESS_SHOT"

REPORT=$(wait_window 60 "$TITLE" "$WIN") || { echo "demo: no completion report appeared" >&2; exit 1; }
sleep 0.3
shoot "$REPORT" "$REPORT_SHOT"
xdotool windowfocus --sync "$REPORT"
xdotool key Return
sleep 0.3
kill "$APP_PID" 2>/dev/null || true
