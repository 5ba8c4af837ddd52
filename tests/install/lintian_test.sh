#!/usr/bin/env bash
# Debian's package checker on both packages with its default profile:
# an error (E:) or a warning (W:) fails; its remarks (I:, N:) are shown, not judged.
#   lintian_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/check_lib.sh" "$@"

# The packages of this run, made once by make_packages.sh (the CTest fixture install.packages).
OUT=$BUILD/packages
shopt -s nullglob
debs=("$OUT"/*.deb)
((${#debs[@]} == 2)) || { fail "cpack made ${#debs[@]} packages"; exit 1; }

# lintian exits non-zero on errors only; its tags are judged here, every line shown.
report=$(lintian --display-info "${debs[@]}" 2>"$STAGE/lintian.err")
status=$?
echo "$report"
grep -v 'running with root privileges is not recommended' "$STAGE/lintian.err" >&2
if ! grep -Eq '^[EWIPNX]: ' <<<"$report" && ((status != 0)); then
  fail "lintian did not run (exit $status)"
fi
faults=$(grep -E '^[EW]: ' <<<"$report")
[ -z "$faults" ] || fail "lintian reports errors or warnings:
$faults"

((FAILED == 0)) && echo "lintian: no error and no warning on $(cd "$OUT" && echo *.deb)"
exit "$FAILED"
