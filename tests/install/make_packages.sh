#!/usr/bin/env bash
# The Debian packages, made once for every package check of a run: they go to
# BUILD_DIR/packages, made afresh, where deb_package_test.sh and lintian_test.sh read them.
# cpack runs once per package, each with its own version (BUILD_DIR/packages.txt lists the
# components and their versions: the program's, the tag library's).
#   make_packages.sh BUILD_DIR
set -euo pipefail
BUILD=${1:?build dir}
OUT=$BUILD/packages
rm -rf "$OUT"
mkdir -p "$OUT"
while read -r component version; do
  log=$OUT/cpack-$component.log
  if ! cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$OUT" \
       -D CPACK_COMPONENTS_ALL="$component" -D CPACK_PACKAGE_VERSION="$version" >"$log" 2>&1; then
    cat "$log"
    echo "FAIL: cpack failed for $component" >&2
    exit 1
  fi
done <"$BUILD/packages.txt"
ls "$OUT"/*.deb
