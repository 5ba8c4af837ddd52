#!/usr/bin/env bash
# The built zorlarip-get as a user meets it: it links no widget, GUI or display library, it
# answers --help and --version without a display, and without dirs.dat beside it, or with a
# command line it cannot follow, it ends with status 2 before asking the network anything.
#
# usage: executable_test.sh PATH_TO_ZORLARIP_GET
set -euo pipefail
command=$(realpath "${1:?usage: executable_test.sh PATH_TO_ZORLARIP_GET}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
faults=0
fault() { echo "FAULT: $*"; faults=$((faults + 1)); }

libraries=$(ldd "$command")
if grep -E 'libQt[0-9]|libX[A-Za-z0-9]*\.so|libxcb|libwayland|libGL|libEGL|libOpenGL|libgtk|libgdk|libfontconfig|libfreetype' <<<"$libraries"; then
  fault "zorlarip-get links the libraries above"
fi

unset DISPLAY WAYLAND_DISPLAY
"$command" --help >"$work/help" || fault "--help ended with $?"
grep -q '^usage: zorlarip-get' "$work/help" || fault "--help shows no usage"
[ "$("$command" --version)" = "zorlarip-get (Zorla Rip) 1.0.5" ] || fault "--version: $("$command" --version)"

# A copy of the command in a folder without dirs.dat.
cp "$command" "$work/zorlarip-get"
status=0
"$work/zorlarip-get" http://127.0.0.1:9/song.php?id=1 >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] || fault "without dirs.dat the status is $status, not 2"
grep -qx "zorlarip-get: Couldn't find 'dirs.dat', please reinstall the software" "$work/err" ||
  fault "without dirs.dat it says: $(cat "$work/err")"
[ ! -s "$work/out" ] || fault "without dirs.dat it wrote to standard output: $(cat "$work/out")"

status=0
"$command" --no-such-option >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fault "an unknown option ends with $status, not 2"

[ "$faults" = 0 ] || exit 1
echo "zorlarip-get links no display library, answers without a display and refuses what it cannot do"
