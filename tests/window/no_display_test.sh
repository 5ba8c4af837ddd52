#!/usr/bin/env bash
# The built window program started where there is no display: one line that says what to do
# and status 1, not the toolkit's abort; --help and --version answer all the same.
#
# usage: no_display_test.sh PATH_TO_ZORLARIP
set -euo pipefail
program=$(realpath "${1:?usage: no_display_test.sh PATH_TO_ZORLARIP}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

for args in "" "http://127.0.0.1:9/song.php?id=1"; do
  status=0
  # shellcheck disable=SC2086
  "$program" $args >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 1 ] || fault "'$args': status $status, not 1"
  [ "$(cat "$work/err")" = "zorlarip: no display: start it in a desktop session, or use zorlarip-get in a terminal" ] ||
    fault "'$args': standard error: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fault "'$args': standard output: $(cat "$work/out")"
done

"$program" --help >"$work/help" 2>"$work/err" || fault "--help ended with $?"
grep -q '^usage: zorlarip' "$work/help" || fault "--help shows no usage"
[ ! -s "$work/err" ] || fault "--help wrote to standard error: $(cat "$work/err")"
[ "$("$program" --version)" = "zorlarip (Zorla Rip) 1.0.5" ] || fault "--version: $("$program" --version)"

if ((faults > 0)); then exit 1; fi
echo "no display: all checks passed"
