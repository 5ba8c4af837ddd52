#!/usr/bin/env bash
# `cpack -G DEB`, then Debian's package checker on both packages with its default profile:
# an error (E:) or a warning (W:) fails; its remarks (I:, N:) are shown, not judged.
#   lintian_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
source "$(dirname "$0")/check_lib.sh" "$@"

if ! cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$STAGE/out" >"$STAGE/cpack.log" 2>&1; then
  cat "$STAGE/cpack.log"
  fail "cpack failed"
  exit 1
fi
shopt -s nullglob
debs=("$STAGE"/out/*.deb)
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

((FAILED == 0)) && echo "lintian: no error and no warning on $(cd "$STAGE/out" && echo *.deb)"
exit "$FAILED"
