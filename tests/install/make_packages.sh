#!/usr/bin/env bash
# `cpack -G DEB` once for every package check of a run: the packages go to BUILD_DIR/packages,
# made afresh, where deb_package_test.sh and lintian_test.sh read them.
#   make_packages.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?build dir}
OUT=$BUILD/packages
rm -rf "$OUT"
mkdir -p "$OUT"
if ! cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$OUT" >"$OUT/cpack.log" 2>&1; then
  cat "$OUT/cpack.log"
  echo "FAIL: cpack failed" >&2
  exit 1
fi
ls "$OUT"/*.deb
